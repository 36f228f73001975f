/*
 * Serves album and artist art. handle_art looks the requested id up in the library's art index. It
 * answers with the folder image file when that still exists, otherwise with the picture embedded
 * in the index's song. A size parameter sends either source through scaled_art_response, which
 * reads the original only on a cache miss. Embedded pictures are extracted once and kept in the
 * server's ArtCache under the requested id, and every access to that cache here goes through its
 * mutexes.
 */
#include "local_server/art.hpp"

#include <filesystem>
#include <utility>

#include "common/files.hpp"
#include "local_server/art_scaled.hpp"
#include "local_server/embedded_picture.hpp"
#include "local_server/local_server.hpp"
#include "local_server/sendable_file.hpp"
#include "local_server/stream.hpp"

namespace local_server {
namespace {

constexpr std::string_view cache_control = "max-age=86400";

// Copies the value out while the lock is held, so the caller can use it after the lock is released
// and other threads change the map.
template <typename Value>
std::optional<Value> find_locked(std::mutex& mutex, const std::unordered_map<std::string, Value>& map,
                                 const std::string& key) {
  const std::lock_guard lock(mutex);
  const auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

// Sends the whole file unchanged, from byte 0 for its full size, typed by its path; an open or
// size failure becomes the endpoint's error.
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
                                        const std::filesystem::path& song) {
  // A failed extraction is not cached, so a song without a picture is read again on every request.
  // Because the key is the requested id, an artist that shares an album's song keeps a copy of its
  // own.
  if (std::optional<std::string> cached = cached_art(server.art_cache(), id)) return cached;
  std::optional<std::string> picture = first_embedded_picture(song);
  if (picture) cache_art(server.art_cache(), id, *picture);
  return picture;
}

}  // namespace

std::optional<std::string> cached_art(ArtCache& cache, const std::string& key) {
  return find_locked(cache.images_mutex, cache.images, key);
}

void cache_art(ArtCache& cache, const std::string& key, std::string bytes) {
  // Checked before locking: with a byte budget of 32 MiB, an image over 4 MiB is returned to the
  // caller but never stored.
  if (bytes.size() > cache.max_entry_bytes()) return;
  // Both locks are taken in the declared order, images before order.
  const std::lock_guard images_lock(cache.images_mutex);
  const std::lock_guard order_lock(cache.order_mutex);
  if (const auto found = cache.images.find(key); found != cache.images.end()) {
    cache.bytes -= found->second.size();  // a replacement keeps its place in the order
  } else {
    cache.order.push_back(key);
  }
  cache.bytes += bytes.size();
  cache.images.insert_or_assign(key, std::move(bytes));
  // Evicts from the front, which holds the oldest insertion: with capacity 256, adding a 257th new
  // key drops the first key stored.
  while (cache.order.size() > cache.capacity || cache.bytes > cache.byte_budget) {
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

  // A missing or non-numeric size gives no step, so the original is served; a size of "300" gives
  // step 512.
  const std::optional<int> step = cover_step(request.param("size").value_or(""));
  const std::optional<std::string_view> if_none_match = request.raw.header("if-none-match");

  std::error_code error;
  // The folder image wins while it is still a regular file; a stat error counts as absent and
  // falls through to the embedded picture.
  if (source->folder_image && std::filesystem::is_regular_file(*source->folder_image, error)) {
    const std::filesystem::path& image = *source->folder_image;
    if (!step) return folder_image_response(image);
    // The reader runs synchronously inside scaled_art_response and only on a cache miss, so the
    // references it captures stay valid for the call.
    return scaled_art_response(server.scaled_art(), image, *step, if_none_match,
                               [&] { return common::read_file(image); });
  }
  if (!source->embedded_art_song_id) return std::unexpected("no art");
  // The song id is resolved to a path at request time, under the paths lock.
  const std::optional<std::filesystem::path> song =
      find_locked(state.paths_mutex, state.paths, *source->embedded_art_song_id);
  if (!song) return std::unexpected("no art");
  if (step) {
    return scaled_art_response(server.scaled_art(), *song, *step, if_none_match,
                               [&] { return embedded_art(server, id, *song); });
  }
  if (std::optional<std::string> picture = embedded_art(server, id, *song)) return art_response(std::move(*picture));
  return std::unexpected("no art");
}

}  // namespace local_server
