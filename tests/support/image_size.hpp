// The pixel size of encoded image bytes, decoded by gdk-pixbuf.
#pragma once
#include <optional>
#include <string_view>

namespace test_support {

struct ImageSize {
  int width = 0;
  int height = 0;
  bool operator==(const ImageSize&) const = default;
};

// Nothing when the bytes do not decode.
std::optional<ImageSize> image_size(std::string_view encoded);

}  // namespace test_support
