// Scales an encoded image (JPEG, PNG and the other formats gdk-pixbuf reads) down to fit a box,
// for covers served at the size they are shown.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace image {

struct ScaleLimits {
  // Images with more pixels are refused before they are decoded: a small file can declare
  // dimensions whose pixels would not fit in memory.
  std::uint64_t max_pixels = 40'000'000;
};

// The image re-encoded with its longer side max_side pixels, keeping the aspect ratio (JPEG, or
// PNG when it has transparency); nullopt when it is no larger than that already (never scaled
// up); the decoder's error text for data it cannot read, truncated data included. Thread-safe.
std::expected<std::optional<std::string>, std::string> scale_down(std::string_view encoded, int max_side,
                                                                  const ScaleLimits& limits = {});

// The type of an encoded image by its first bytes: PNG, GIF or WebP, else "image/jpeg".
std::string_view encoded_mime(std::string_view encoded);

}  // namespace image
