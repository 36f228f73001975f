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

// Embedded pictures already extracted, keyed by the requested album or artist id. Bounded;
// the oldest insertion goes first (a hit does not refresh an entry). Lives for the whole
// program: a new scan does not clear it.
struct EmbeddedArtCache {
  static constexpr std::size_t capacity = 256;

  // Lock order: images_mutex before order_mutex.
  std::mutex images_mutex;
  std::unordered_map<std::string, std::string> images;  // guarded by images_mutex
  std::mutex order_mutex;
  std::deque<std::string> order;  // keys of images, oldest first; guarded by order_mutex
};

std::optional<std::string> cached_art(EmbeddedArtCache& cache, const std::string& key);
// Stores bytes under key, evicting the oldest entries beyond the capacity.
void cache_art(EmbeddedArtCache& cache, const std::string& key, std::string bytes);

// An embedded picture as an answer. Always labelled "image/jpeg", whatever its real format.
http::Response art_response(std::string bytes);

// Query `id`: an album or artist id of the art index.
EndpointResult handle_art(LocalServer& server, const ApiRequest& request);

}  // namespace local_server
