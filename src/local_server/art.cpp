#include "local_server/art.hpp"

#include <filesystem>
#include <utility>

#include "local_server/embedded_picture.hpp"
#include "local_server/local_server.hpp"
#include "local_server/sendable_file.hpp"
#include "local_server/stream.hpp"

namespace local_server {
namespace {

constexpr std::string_view cache_control = "max-age=86400";

template <typename Value>
std::optional<Value> find_locked(std::mutex& mutex, const std::unordered_map<std::string, Value>& map,
                                 const std::string& key) {
  const std::lock_guard lock(mutex);
  const auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

EndpointResult folder_image_response(const std::filesystem::path& path) {
  auto file = SendableFile::open(path);
  if (!file) return std::unexpected(file.error());
  const auto size = file->size();
  if (!size) return std::unexpected(size.error());
  http::Response response;
  response.headers = {header("Content-Type", mime_for(path)),
                      header("Cache-Control", std::string(cache_control))};
  response.body = std::move(*file).body(0, *size);
  return response;
}

// The picture embedded in the song, through the cache under the requested id.
std::optional<std::string> embedded_art(LocalServer& server, const std::string& id,
                                        const std::string& song_id) {
  if (std::optional<std::string> cached = cached_art(server.art_cache(), id)) return cached;
  LibraryState& state = *server.library();
  const std::optional<std::filesystem::path> song = find_locked(state.paths_mutex, state.paths, song_id);
  if (!song) return std::nullopt;
  std::optional<std::string> picture = first_embedded_picture(*song);
  if (picture) cache_art(server.art_cache(), id, *picture);
  return picture;
}

}  // namespace

std::optional<std::string> cached_art(EmbeddedArtCache& cache, const std::string& key) {
  return find_locked(cache.images_mutex, cache.images, key);
}

void cache_art(EmbeddedArtCache& cache, const std::string& key, std::string bytes) {
  if (bytes.size() > EmbeddedArtCache::max_entry_bytes) return;
  const std::lock_guard images_lock(cache.images_mutex);
  const std::lock_guard order_lock(cache.order_mutex);
  if (const auto found = cache.images.find(key); found != cache.images.end()) {
    cache.bytes -= found->second.size();  // a replacement keeps its place in the order
  } else {
    cache.order.push_back(key);
  }
  cache.bytes += bytes.size();
  cache.images.insert_or_assign(key, std::move(bytes));
  while (cache.order.size() > EmbeddedArtCache::capacity || cache.bytes > EmbeddedArtCache::byte_budget) {
    const auto oldest = cache.images.find(cache.order.front());
    cache.bytes -= oldest->second.size();
    cache.images.erase(oldest);
    cache.order.pop_front();
  }
}

http::Response art_response(std::string bytes) {
  http::Response response;
  response.headers = {header("Content-Type", "image/jpeg"),
                      header("Cache-Control", std::string(cache_control))};
  response.body = std::move(bytes);
  return response;
}

EndpointResult handle_art(LocalServer& server, const ApiRequest& request) {
  const std::optional<std::string_view> param = request.param("id");
  if (!param) return std::unexpected("missing id");
  const std::string id(*param);
  LibraryState& state = *server.library();
  const std::optional<ArtSource> source = find_locked(state.art_mutex, state.art, id);
  if (!source) return std::unexpected("no art source for " + id);

  std::error_code error;
  if (source->folder_image && std::filesystem::is_regular_file(*source->folder_image, error)) {
    return folder_image_response(*source->folder_image);
  }
  if (source->embedded_art_song_id) {
    if (std::optional<std::string> picture = embedded_art(server, id, *source->embedded_art_song_id)) {
      return art_response(std::move(*picture));
    }
  }
  return std::unexpected("no art");
}

}  // namespace local_server
