// GET "/art" and "/rest/getCoverArt": the cover of an album or the image of an artist, from the
// folder image the scan found or from a picture embedded in one of the songs.
#pragma once
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "http/message.hpp"
#include "local_server/api.hpp"

namespace local_server {

// Images by key, bounded in count and bytes; the oldest insertion goes first (a hit does not
// refresh an entry); an image over an eighth of the budget is served but not kept. Lives for the
// whole program: a new scan does not clear it. Holds the embedded pictures already extracted,
// keyed by the requested album or artist id, and the scaled covers (art_scaled.hpp).
struct ArtCache {
  std::size_t capacity = 256;
  std::size_t byte_budget = 32 * 1024 * 1024;
  std::size_t max_entry_bytes() const { return byte_budget / 8; }

  // Lock order: images_mutex before order_mutex.
  std::mutex images_mutex;
  std::unordered_map<std::string, std::string> images;  // guarded by images_mutex
  std::size_t bytes = 0;                                  // of the images held; guarded by images_mutex
  std::mutex order_mutex;
  std::deque<std::string> order;  // keys of images, oldest first; guarded by order_mutex
};

std::optional<std::string> cached_art(ArtCache& cache, const std::string& key);
// Stores bytes under key, evicting the oldest entries beyond the capacity or the byte budget.
void cache_art(ArtCache& cache, const std::string& key, std::string bytes);

// An embedded picture as an answer. Always labelled "image/jpeg", whatever its real format.
http::Response art_response(std::string bytes);

// Query `id`: an album or artist id of the art index; `size` (optional): the cover scaled down to
// fit that many pixels (rounded up to a step of cover_steps), the original when it is no larger.
EndpointResult handle_art(LocalServer& server, const ApiRequest& request);

}  // namespace local_server
