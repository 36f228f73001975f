// Covers scaled down to the size they are shown at, so that the web view decodes and keeps
// small images: a few fixed sizes (steps) so that the cache hits, a bounded cache of the scaled
// images, a bound on how many are scaled at once, and an ETag so that clients revalidate.
#pragma once
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>

#include "local_server/api.hpp"
#include "local_server/art.hpp"

namespace local_server {

inline constexpr std::array<int, 4> cover_steps{128, 256, 512, 1024};

// The step a requested size rounds up to (the largest step for anything above it); nothing for
// a size that is not a positive number, which asks for the original.
std::optional<int> cover_step(std::string_view requested);

struct ScaledArt {
  ArtCache cache{.capacity = 8192, .byte_budget = 32 * 1024 * 1024};
  // Decoding a large cover takes tens of milliseconds and its pixels take megabytes: at most
  // this many at once, the other requests wait their turn.
  std::counting_semaphore<> scaling{2};
};

// The cover in file (a folder image, or the song whose tags hold it) scaled to step: answered
// from the cache, or read with read_original and scaled; the original itself when it is no
// larger than step. The cache entry and the ETag are named by the file's path, size and
// modification time and the step, so a changed file is scaled again. Answers 304 when
// if_none_match is that ETag.
EndpointResult scaled_art_response(ScaledArt& scaled, const std::filesystem::path& file, int step,
                                   std::optional<std::string_view> if_none_match,
                                   const std::function<std::optional<std::string>()>& read_original);

}  // namespace local_server
