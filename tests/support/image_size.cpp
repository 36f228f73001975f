/*
 * Decodes image bytes with a gdk-pixbuf loader; a size is returned only when writing, closing and
 * getting a pixbuf all succeed.
 */
#include "support/image_size.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace test_support {

std::optional<ImageSize> image_size(std::string_view encoded) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool written =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(encoded.data()), encoded.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  std::optional<ImageSize> size;
  if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader); written && closed && pixbuf) {
    size = ImageSize{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
  }
  g_object_unref(loader);
  return size;
}

}  // namespace test_support
