/*
 * Keeps the star sets in a StarStore and serves the star, unstar and getStarred2 endpoints.
 * open_star_store loads the sets once, from either an object or a three-array file, and sets an
 * unreadable file aside. Each change edits the sets under the store's mutex, then save copies a
 * snapshot and writes it outside that lock. Saves are serialized by save_mutex, so a later
 * snapshot is written after an earlier one. Readers hold the sets through StarMarks, always after
 * the library's lock.
 */
#include "local_server/stars.hpp"

#include <chrono>

#include <cstdlib>
#include <shared_mutex>
#include <utility>

#include "common/files.hpp"
#include "common/json.hpp"
#include "common/log.hpp"
#include "common/text.hpp"
#include "local_server/browse.hpp"
#include "local_server/local_server.hpp"

namespace local_server {
namespace {

using common::json;

// A JSON array of strings as a set; nothing for any other value.
std::optional<std::unordered_set<std::string>> id_set(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::unordered_set<std::string> ids;
  for (const json& id : value) {
    // One non-string element rejects the whole list, and the caller then rejects the whole file;
    // duplicate ids collapse into one.
    if (!id.is_string()) return std::nullopt;
    ids.insert(id.get<std::string>());
  }
  return ids;
}

std::optional<StarSets> sets_from_object(const json& object) {
  StarSets sets;
  for (const auto& [key, target] : {std::pair{"song", &sets.songs}, std::pair{"album", &sets.albums},
                                    std::pair{"artist", &sets.artists}}) {
    const auto member = object.find(key);
    // A missing member leaves that set empty, but a present member that is not a list of strings
    // makes the parse fail.
    if (member == object.end()) continue;
    auto ids = id_set(*member);
    if (!ids) return std::nullopt;
    *target = std::move(*ids);
  }
  return sets;
}

std::optional<StarSets> sets_from_array(const json& array) {
  // Exactly three lists; any other length is not a star file.
  if (array.size() != 3) return std::nullopt;
  auto songs = id_set(array[0]);
  auto albums = id_set(array[1]);
  auto artists = id_set(array[2]);
  if (!songs || !albums || !artists) return std::nullopt;
  return StarSets{std::move(*songs), std::move(*albums), std::move(*artists)};
}

void apply(std::unordered_set<std::string>& set, std::optional<std::string_view> id, bool add) {
  if (!id) return;
  if (add) {
    set.emplace(*id);
  } else {
    // Converted to std::string because the set's lookup takes only its key type. Removing an
    // absent id, or adding one that is already there, changes nothing.
    set.erase(std::string(*id));
  }
}

// Writes a snapshot of the store to its file, if it has one; failures are logged only.
void save(StarStore& store) {
  // Held across the disk write so that two saves cannot finish out of order, while store.mutex is
  // held only for the copy, and readers are not kept waiting on the disk.
  std::lock_guard save_lock(store.save_mutex);
  std::filesystem::path file;
  StarSets snapshot;
  {
    std::lock_guard lock(store.mutex);
    // Without a file, changes stay in memory only.
    if (!store.file) return;
    file = *store.file;
    snapshot = store.sets;
  }
  if (auto written = common::write_file_atomically(file, star_file_text(snapshot)); !written) {
    common::log_line("star DB save failed (" + file.string() + "): " + written.error());
  }
}

EndpointResult change_stars(LocalServer& server, const ApiRequest& request, bool add) {
  StarStore& store = server.stars();
  {
    std::lock_guard lock(store.mutex);
    // A parameter that is absent leaves its set as it is; all three changes are applied under one
    // lock, then saved.
    apply(store.sets.songs, request.param("id"), add);
    apply(store.sets.albums, request.param("albumId"), add);
    apply(store.sets.artists, request.param("artistId"), add);
  }
  save(store);
  // The answer is success even when the save fails, because save only logs the failure.
  return sub_ok();
}

// The starred library items in library order, built with the library's lists and the store held.
json starred_items(LocalServer& server) {
  const LibraryState& state = *server.library();
  // The library lists are locked before StarMarks takes the star store, following the store's lock
  // order.
  const std::shared_lock lists_lock(state.lists_mutex);
  const Library& library = state.library;
  const StarMarks stars(server.stars());
  json songs = json::array();
  for (const LocalSong& song : library.songs) {
    if (stars.song(song.id)) songs.push_back(to_sub_song(song, true));
  }
  json albums = json::array();
  for (const LocalAlbum& album : library.albums) {
    if (stars.album(album.id)) albums.push_back(to_sub_album(album, "", true));
  }
  json artists = json::array();
  for (const LocalArtist& artist : library.artists) {
    if (stars.artist(artist.id)) artists.push_back(to_sub_artist(artist, true));
  }
  return json{{"song", std::move(songs)}, {"album", std::move(albums)}, {"artist", std::move(artists)}};
}

// Moves a star file that cannot be read to "<name>.bad-<seconds since the epoch>" beside it, so
// that the next change, which writes a new file, does not destroy what may still be recovered.
void set_aside_unreadable(const std::filesystem::path& file) {
  std::filesystem::path kept = file;
  kept += ".bad-" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
  std::error_code error;
  // A rename failure is only reported, and the unreadable file stays where it is.
  std::filesystem::rename(file, kept, error);
  common::log_line("star DB " + file.string() + " cannot be read; " +
                   (error ? "left as it is (" + error.message() + ")" : "kept as " + kept.string()) +
                   "; starting with no stars");
}

}  // namespace

std::filesystem::path star_file_path(const std::filesystem::path& data_dir) {
  const char* override_path = std::getenv("JIVELANTERN_STAR_DB");
  // An empty or invalid UTF-8 value falls back to the data directory.
  if (override_path != nullptr && *override_path != '\0' && common::is_valid_utf8(override_path)) {
    return override_path;
  }
  return data_dir / "stars.json";
}

std::string star_file_text(const StarSets& sets) {
  const common::ordered_json file{{"song", sets.songs}, {"album", sets.albums}, {"artist", sets.artists}};
  // ordered_json keeps the members in the order song, album, artist. The ids within each list come
  // out in the sets' hash order. Invalid UTF-8 in an id is replaced rather than causing an
  // exception.
  return file.dump(2, ' ', false, common::ordered_json::error_handler_t::replace);
}

std::optional<StarSets> parse_star_file(std::string_view text) {
  // With exceptions off, bad text gives a discarded value, which is neither object nor array, so
  // the result is nothing.
  const json value = json::parse(text, nullptr, false);
  if (value.is_object()) return sets_from_object(value);
  if (value.is_array()) return sets_from_array(value);
  return std::nullopt;
}

void open_star_store(StarStore& store, std::filesystem::path file) {
  StarSets sets;
  std::error_code error;
  // If the existence check fails, the file is treated as missing: the store starts empty and still
  // saves to that path.
  if (std::filesystem::exists(file, error)) {
    const auto text = common::read_file(file);
    // A read failure counts as unreadable too, so the file is set aside.
    auto parsed = text ? parse_star_file(*text) : std::nullopt;
    if (parsed) {
      sets = std::move(*parsed);
    } else {
      set_aside_unreadable(file);
    }
  }
  // The file is read and parsed without the lock; only the final swap into the store is locked.
  std::lock_guard lock(store.mutex);
  store.sets = std::move(sets);
  store.file = std::move(file);
}

EndpointResult star(LocalServer& server, const ApiRequest& request) {
  return change_stars(server, request, true);
}

EndpointResult unstar(LocalServer& server, const ApiRequest& request) {
  return change_stars(server, request, false);
}

EndpointResult get_starred2(LocalServer& server, const ApiRequest&) {
  return sub_ok(json{{"starred2", starred_items(server)}});
}

}  // namespace local_server
