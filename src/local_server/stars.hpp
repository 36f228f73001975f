// The starred songs, albums and artists of the local library, kept in memory and saved to a
// small JSON file (stars.json) after every change.
#pragma once
#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "local_server/api.hpp"

namespace local_server {

// Ids as clients sent them; they need not exist in the library.
struct StarSets {
  std::unordered_set<std::string> songs;
  std::unordered_set<std::string> albums;
  std::unordered_set<std::string> artists;
};

// Lock order: the library (and browse index) before mutex; save_mutex before mutex.
struct StarStore {
  mutable std::shared_mutex mutex;  // shared by the answers that read the sets
  StarSets sets;                              // guarded by mutex
  std::optional<std::filesystem::path> file;  // guarded by mutex; none: changes stay in memory
  std::mutex save_mutex;                      // one save at a time, so the newest snapshot lands last
};

// The star sets held for reading while an answer is built; answers share them.
class StarMarks {
 public:
  explicit StarMarks(const StarStore& store) : lock_(store.mutex), sets_(store.sets) {}

  bool song(const std::string& id) const { return sets_.songs.contains(id); }
  bool album(const std::string& id) const { return sets_.albums.contains(id); }
  bool artist(const std::string& id) const { return sets_.artists.contains(id); }

 private:
  std::shared_lock<std::shared_mutex> lock_;
  const StarSets& sets_;
};

// JIVELANTERN_STAR_DB when set, valid UTF-8 and not empty, else data_dir/"stars.json".
std::filesystem::path star_file_path(const std::filesystem::path& data_dir);

// {"song": [...], "album": [...], "artist": [...]}, two-space indentation, no final newline.
std::string star_file_text(const StarSets& sets);
// That object with members in any order (unknown ones ignored, missing ones empty), or an
// array of the three lists in the order song, album, artist; nothing when the text is neither.
std::optional<StarSets> parse_star_file(std::string_view text);

// Loads the store from file (empty when the file is missing or not valid) and saves there later.
void open_star_store(StarStore& store, std::filesystem::path file);

// GET "/rest/star" and "/rest/unstar": `id`, `albumId` and `artistId` each add to (remove from)
// the song, album and artist set; then the store is saved.
EndpointResult star(LocalServer& server, const ApiRequest& request);
EndpointResult unstar(LocalServer& server, const ApiRequest& request);
// GET "/rest/getStarred2": the starred library items in library order.
EndpointResult get_starred2(LocalServer& server, const ApiRequest& request);

}  // namespace local_server
