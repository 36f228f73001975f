/*
 * Decodes an image with gdk-pixbuf's incremental loader and re-encodes it smaller. The
 * size-prepared callback gets a SizeDecision on scale_down's stack and does one of three things:
 * it refuses the image by pixel count, marks it as already fitting, or asks the loader to scale
 * while decoding. feed stops writing as soon as the callback has refused or accepted the image
 * unscaled. scale_down turns the decision and the loader's outcome into its result, and encode
 * writes the scaled pixbuf as PNG or JPEG. The small deleter types tie GLib objects, errors and
 * buffers to scope.
 */
#include "image/scale_image.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace image {
namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};

// What the loader reports of the image's size, and what it was asked to scale to.
struct SizeDecision {
  int max_side = 0;
  std::uint64_t max_pixels = 0;
  // Set once the loader has reported the size; feed then writes all remaining bytes in one call.
  bool known = false;
  bool too_large = false;
  bool fits = false;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto& decision = *static_cast<SizeDecision*>(data);
  decision.known = true;
  if (width <= 0 || height <= 0) return;  // the decoder fails on its own
  // Both sides are widened to 64 bits before multiplying, so 50000 x 50000 = 2.5e9 is compared
  // exactly instead of overflowing int.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > decision.max_pixels) {
    decision.too_large = true;
    gdk_pixbuf_loader_set_size(loader, 1, 1);  // keeps a decoder that goes on small
    return;
  }
  if (std::max(width, height) <= decision.max_side) {
    decision.fits = true;
    return;
  }
  // Example: 4000x3000 with max_side 600 gives scale 0.15 and a 600x450 target. The max(1, …)
  // keeps a thin 6000x2 image at 600x1 rather than 600x0.
  const double scale = static_cast<double>(decision.max_side) / std::max(width, height);
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::lround(width * scale))),
                             std::max(1, static_cast<int>(std::lround(height * scale))));
}

std::string error_text(GError* error, std::string_view fallback) {
  return error && error->message ? std::string(error->message) : std::string(fallback);
}

// Feeds the loader a little at a time until it knows the image's size, so that an image that
// is refused or needs no scaling is never decoded; then the rest at once.
bool feed(GdkPixbufLoader* loader, std::string_view encoded, const SizeDecision& decision, GError** error) {
  constexpr std::size_t probe_chunk = 4096;
  std::size_t offset = 0;
  while (offset < encoded.size()) {
    if (decision.too_large || decision.fits) return true;
    // Before the size is known, each write is at most 4096 bytes. A large file whose header gives
    // its size is then judged after the first chunk, and if it is refused or already fits, the
    // rest is never written.
    const std::size_t chunk = decision.known ? encoded.size() - offset : std::min(probe_chunk, encoded.size() - offset);
    if (!gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(encoded.data() + offset), chunk, error)) {
      return false;
    }
    offset += chunk;
  }
  return true;
}

std::expected<std::string, std::string> encode(GdkPixbuf* pixbuf) {
  gchar* buffer = nullptr;
  gsize length = 0;
  GError* raw_error = nullptr;
  // Transparency needs PNG. Opaque images become JPEG at quality 85.
  const bool saved = gdk_pixbuf_get_has_alpha(pixbuf)
                         ? gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", &raw_error, nullptr)
                         : gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "jpeg", &raw_error, "quality",
                                                     "85", nullptr);
  // The owners are made before the check, so the error and the buffer are freed on both the
  // failing and the succeeding path.
  const std::unique_ptr<GError, GErrorFree> error(raw_error);
  const std::unique_ptr<gchar, GFree> owned(buffer);
  if (!saved) return std::unexpected("cannot encode the scaled image: " + error_text(raw_error, "unknown error"));
  return std::string(buffer, length);
}

}  // namespace

std::expected<std::optional<std::string>, std::string> scale_down(std::string_view encoded, int max_side,
                                                                  const ScaleLimits& limits) {
  if (max_side <= 0) return std::unexpected("no size to scale to");
  const std::unique_ptr<GdkPixbufLoader, GObjectUnref> loader(gdk_pixbuf_loader_new());
  SizeDecision decision{.max_side = max_side, .max_pixels = limits.max_pixels};
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &decision);

  GError* raw_error = nullptr;
  const bool fed = feed(loader.get(), encoded, decision, &raw_error);
  GError* close_error = nullptr;
  // The loader is closed even after feed stopped early. When feeding already failed, no close
  // error is asked for, so the write error is the one reported.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), fed ? &close_error : nullptr);
  const std::unique_ptr<GError, GErrorFree> write_owner(raw_error), close_owner(close_error);
  // Refusal is checked first: after the loader was shrunk to 1x1 it may succeed or fail, and
  // either way the answer is "image too large".
  if (decision.too_large) return std::unexpected("image too large");
  if (!fed) return std::unexpected("cannot decode the image: " + error_text(raw_error, "unknown error"));
  // An image that fits was only partly written, so the close result is not looked at.
  if (decision.fits) return std::nullopt;
  if (!closed) return std::unexpected("cannot decode the image: " + error_text(close_error, "unknown error"));
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!decoded) return std::unexpected("cannot decode the image");
  // Turned as its EXIF orientation says, as a browser shows the original.
  const std::unique_ptr<GdkPixbuf, GObjectUnref> upright(gdk_pixbuf_apply_embedded_orientation(decoded));
  // When no turned copy comes back, the loader's pixbuf is encoded as it was decoded.
  return encode(upright ? upright.get() : decoded);
}

std::string_view encoded_mime(std::string_view encoded) {
  if (encoded.starts_with("\x89PNG")) return "image/png";
  if (encoded.starts_with("GIF8")) return "image/gif";
  // WebP is a RIFF file with "WEBP" at byte 8. Anything that matches none of these checks is
  // labelled JPEG without being checked.
  if (encoded.starts_with("RIFF") && encoded.substr(8, 4) == "WEBP") return "image/webp";
  return "image/jpeg";
}

}  // namespace image
