/*
 * Scales covers to one of the fixed steps and serves them with an ETag. scaled_art_response builds
 * a key from the file's path, size, modification time and step, then hashes that key into the tag.
 * It answers 304 when If-None-Match matches the tag, then tries the scaled cache. Only on a miss
 * does it read, scale and cache the image, and it does so while holding one of the scaling
 * permits.
 */
#include "local_server/art_scaled.hpp"

#include <charconv>
#include <cstdio>
#include <chrono>
#include <utility>

#include "common/stable_id.hpp"
#include "image/scale_image.hpp"

namespace local_server {
namespace {

constexpr std::string_view cache_control = "max-age=86400";  // as the originals

// Names the scaled image: its source file as it is now, and the step.
std::optional<std::string> scaled_key(const std::filesystem::path& file, int step) {
  // Any stat failure yields no key, which the caller reports as no art. The key joins the path,
  // the byte size, the modification tick count and the step with newlines.
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  const auto modified = std::filesystem::last_write_time(file, error);
  if (error) return std::nullopt;
  return file.string() + '\n' + std::to_string(size) + '\n' + std::to_string(modified.time_since_epoch().count()) +
         '\n' + std::to_string(step);
}

std::string entity_tag(const std::string& key) {
  // Two quotes, 16 hex digits and the terminator fill the 19 bytes.
  char tag[19];
  std::snprintf(tag, sizeof tag, "\"%016llx\"",
                static_cast<unsigned long long>(common::fnv1a_update(common::fnv1a_offset_basis, key)));
  return tag;
}

http::Response image_response(std::string bytes, const std::string& tag) {
  http::Response response;
  // The type is detected from the bytes, since the body may be either the scaled image or the
  // original.
  response.headers = {header("Content-Type", std::string(image::encoded_mime(bytes))),
                      header("Cache-Control", std::string(cache_control)), header("ETag", tag)};
  response.body = std::move(bytes);
  return response;
}

// Holds one of the scaling permits for its lifetime.
class ScalingTurn {
 public:
  // Blocks until a permit is free; the destructor returns the permit on every exit path, including
  // the early returns.
  explicit ScalingTurn(std::counting_semaphore<>& permits) : permits_(permits) { permits_.acquire(); }
  ~ScalingTurn() { permits_.release(); }
  ScalingTurn(const ScalingTurn&) = delete;
  ScalingTurn& operator=(const ScalingTurn&) = delete;

 private:
  std::counting_semaphore<>& permits_;
};

}  // namespace

std::optional<int> cover_step(std::string_view requested) {
  int size = 0;
  const auto [end, error] = std::from_chars(requested.data(), requested.data() + requested.size(), size);
  // Rejects empty, partly numeric and non-positive input: "12px", "0" and "-5" give nothing, while
  // "100" gives 128 and "2000" gives 1024.
  if (error != std::errc() || end != requested.data() + requested.size() || size <= 0) return std::nullopt;
  for (const int step : cover_steps) {
    if (size <= step) return step;
  }
  return cover_steps.back();
}

EndpointResult scaled_art_response(ScaledArt& scaled, const std::filesystem::path& file, int step,
                                   std::optional<std::string_view> if_none_match,
                                   const std::function<std::optional<std::string>()>& read_original) {
  const std::optional<std::string> key = scaled_key(file, step);
  if (!key) return std::unexpected("no art");
  const std::string tag = entity_tag(*key);
  // The header value is compared as one whole string with the tag.
  if (if_none_match == tag) {
    http::Response response;
    response.status = 304;
    response.headers = {header("Cache-Control", std::string(cache_control)), header("ETag", tag)};
    return response;
  }
  if (std::optional<std::string> cached = cached_art(scaled.cache, *key)) return image_response(std::move(*cached), tag);

  // The original is read in the turn too, so that at most that many originals are in memory.
  const ScalingTurn turn(scaled.scaling);
  std::optional<std::string> original = read_original();
  if (!original) return std::unexpected("no art");
  std::expected<std::optional<std::string>, std::string> smaller = image::scale_down(*original, step);
  if (!smaller) return std::unexpected(smaller.error());
  // No smaller result means the original already fits the step; the original is then cached and
  // served under the scaled key.
  std::string bytes = *smaller ? std::move(**smaller) : std::move(*original);
  // bytes is an lvalue, so the cache receives a copy and the response keeps this string.
  cache_art(scaled.cache, *key, bytes);
  return image_response(std::move(bytes), tag);
}

}  // namespace local_server
