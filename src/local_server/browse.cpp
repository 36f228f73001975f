#include "local_server/browse.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "common/stable_id.hpp"
#include "common/text.hpp"
#include "local_server/browse_index.hpp"
#include "local_server/local_server.hpp"
#include "local_server/stars.hpp"

namespace local_server {
namespace {

using common::json;

// Album lists date their albums from this moment on, one second per library position.
constexpr std::int64_t album_list_epoch = 1786665600;
constexpr std::uint64_t default_album_list_size = 100;
constexpr std::uint64_t default_songs_by_genre_count = 2000;

std::string two_digits(unsigned value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// "YYYY-MM-DDTHH:MM:SSZ" in UTC.
std::string utc_date_time(std::int64_t seconds_since_epoch) {
  using namespace std::chrono;
  const sys_seconds moment{seconds(seconds_since_epoch)};
  const sys_days day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss time{moment - day};
  const int year = static_cast<int>(date.year());
  return std::to_string(year / 1000 % 10) + std::to_string(year / 100 % 10) + two_digits(year % 100) + "-" +
         two_digits(static_cast<unsigned>(date.month())) + "-" +
         two_digits(static_cast<unsigned>(date.day())) + "T" + two_digits(time.hours().count()) + ":" +
         two_digits(time.minutes().count()) + ":" + two_digits(time.seconds().count()) + "Z";
}

// Nanoseconds since the Unix epoch in lower-case hexadecimal, "0" before the epoch.
std::string random_seed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits,
                                 static_cast<std::uint64_t>(std::max<std::int64_t>(nanoseconds, 0)), 16);
  return std::string(digits, end.ptr);
}

std::string song_list(const LibraryView& view, const Positions& songs, const StarMarks& stars) {
  std::string list;
  append_array(list, songs, [&](std::string& out, std::uint32_t position) {
    append_record(out, view.index().song_records[position],
                  stars.song(view.library().songs[position].id));
  });
  return list;
}

std::optional<std::uint32_t> position_of(const std::unordered_map<std::string_view, std::uint32_t>& ids,
                                         std::string_view id) {
  const auto it = ids.find(id);
  if (it == ids.end()) return std::nullopt;
  return it->second;
}

const Positions* positions_of(const std::unordered_map<std::string_view, Positions>& lists,
                              std::string_view id) {
  const auto it = lists.find(id);
  return it == lists.end() ? nullptr : &it->second;
}

const Positions* positions_of(const std::unordered_map<std::string, Positions>& lists,
                              const std::string& key) {
  const auto it = lists.find(key);
  return it == lists.end() ? nullptr : &it->second;
}

Positions all_positions(std::size_t count) {
  Positions positions(count);
  for (std::uint32_t i = 0; i < count; ++i) positions[i] = i;
  return positions;
}

// The albums of an album list before paging: filtered by genre, in the order the type asks for.
Positions album_list_order(const Library& library, const BrowseIndex& index, std::string_view type,
                           const std::string& genre) {
  Positions albums;
  if (genre.empty()) {
    albums = all_positions(library.albums.size());
  } else if (const Positions* of_genre = positions_of(index.genre_albums, genre)) {
    albums = *of_genre;
  }
  // The list is in library order, that is by ascending position, the order of "newest",
  // "recent" and "frequent".
  if (type == "random") {
    const std::string seed = random_seed();
    std::vector<std::pair<std::string, std::uint32_t>> keyed;
    keyed.reserve(albums.size());
    for (const std::uint32_t album : albums) {
      keyed.emplace_back(common::stable_id({index.album_name[album], seed}), album);
    }
    std::ranges::stable_sort(keyed, {}, &std::pair<std::string, std::uint32_t>::first);
    for (std::size_t i = 0; i < keyed.size(); ++i) albums[i] = keyed[i].second;
  } else if (type != "newest" && type != "recent" && type != "frequent") {
    std::ranges::stable_sort(
        albums, {}, [&](std::uint32_t album) -> const std::string& { return index.album_name[album]; });
  }
  return albums;
}

LibraryView view_of(LocalServer& server) { return LibraryView(*server.library(), server.browse_index()); }

// The list answers below are built with the library and the star store locked; the callers wrap
// and write them after the locks are gone.

std::string artist_index(LocalServer& server) {
  const LibraryView view = view_of(server);
  const StarMarks stars(server.stars());
  std::string index;
  append_array(index, view.index().artists_by_letter, [&](std::string& out, const auto& letter_artists) {
    const auto& [letter, artists] = letter_artists;
    out.append(R"({"artist":)");
    append_array(out, artists, [&](std::string& list, std::uint32_t position) {
      append_record(list, view.index().artist_records[position],
                    stars.artist(view.library().artists[position].id));
    });
    out.append(R"(,"name":)").append(common::to_compact(json(letter))).push_back('}');
  });
  return index;
}

std::string album_list(LocalServer& server, std::string_view type, const std::string& genre,
                       std::uint64_t offset, std::uint64_t size) {
  const LibraryView view = view_of(server);
  Positions albums = album_list_order(view.library(), view.index(), type, genre);
  albums.erase(albums.begin(), albums.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(offset, albums.size())));
  albums.resize(std::min<std::uint64_t>(size, albums.size()));
  const StarMarks stars(server.stars());
  std::string list;
  append_array(list, albums, [&](std::string& out, std::uint32_t position) {
    append_album(out, view.index().album_records[position], utc_date_time(album_list_epoch + position),
                 stars.album(view.library().albums[position].id));
  });
  return list;
}

// The first count songs of the genre (all songs when it is empty) in library order, by track.
std::string songs_of_genre(LocalServer& server, const std::string& genre, std::uint64_t count) {
  const LibraryView view = view_of(server);
  Positions songs;
  if (genre.empty()) {
    songs = all_positions(std::min<std::uint64_t>(count, view.library().songs.size()));
  } else if (const Positions* of_genre = positions_of(view.index().genre_songs, genre)) {
    songs.assign(of_genre->begin(), of_genre->begin() + std::min<std::uint64_t>(count, of_genre->size()));
  }
  sort_by_track(view.library(), songs);
  const StarMarks stars(server.stars());
  return song_list(view, songs, stars);
}

}  // namespace

// Objects are filled member by member: the initializer-list form builds a two-element array
// per member first, which makes long song lists several times slower.
json to_sub_song(const LocalSong& song, bool starred) {
  json object(json::value_t::object);
  json::object_t& members = object.get_ref<json::object_t&>();
  members.emplace("id", song.id);
  members.emplace("parent", song.album_id);
  members.emplace("isDir", false);
  members.emplace("title", song.title);
  members.emplace("album", song.album);
  members.emplace("artist", song.artist);
  members.emplace("artistId", song.artist_id);
  members.emplace("albumId", song.album_id);
  members.emplace("coverArt", song.cover_art);
  members.emplace("track", json_or_null(song.track));
  members.emplace("year", json_or_null(song.year));
  members.emplace("genre", json_or_null(song.genre));
  members.emplace("duration", json_or_null(song.duration));
  members.emplace("suffix", song.suffix);
  members.emplace("path", "");
  members.emplace("starred", starred);
  if (song.replay_gain.known()) members.emplace("replayGain", replay_gain_json(song.replay_gain));
  return object;
}

json to_sub_album(const LocalAlbum& album, std::string created, bool starred) {
  json object(json::value_t::object);
  json::object_t& members = object.get_ref<json::object_t&>();
  members.emplace("id", album.id);
  members.emplace("name", album.name);
  members.emplace("artist", album.artist);
  members.emplace("artistId", album.artist_id);
  members.emplace("coverArt", album.id);
  members.emplace("songCount", album.song_count);
  members.emplace("duration", album.duration);
  members.emplace("year", json_or_null(album.year));
  members.emplace("genre", json_or_null(album.genre));
  members.emplace("created", std::move(created));
  members.emplace("starred", starred);
  return object;
}

json to_sub_artist(const LocalArtist& artist, bool starred) {
  json object(json::value_t::object);
  json::object_t& members = object.get_ref<json::object_t&>();
  members.emplace("id", artist.id);
  members.emplace("name", artist.name);
  members.emplace("albumCount", artist.album_count);
  members.emplace("starred", starred);
  return object;
}

json to_sub_video(const LocalVideo& video) {
  json object{{"id", video.id}, {"title", video.title}, {"artist", video.artist}, {"suffix", video.suffix}};
  if (video.album) object["album"] = *video.album;
  if (video.song_id) object["songId"] = *video.song_id;
  if (video.cover_art) object["coverArt"] = *video.cover_art;
  if (video.duration) object["duration"] = *video.duration;
  return object;
}

std::uint64_t count_param(const ApiRequest& request, const std::string& name, std::uint64_t fallback) {
  std::optional<std::string_view> text = request.param(name);
  if (!text) return fallback;
  if (text->starts_with('+')) text->remove_prefix(1);
  std::uint64_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  return error == std::errc() && stop == end ? value : fallback;
}

EndpointResult get_artists(LocalServer& server, const ApiRequest&) {
  return sub_ok_members(R"("artists":{"ignoredArticles":"","index":)" + artist_index(server) + "}");
}

EndpointResult get_artist(LocalServer& server, const ApiRequest& request) {
  const auto id = request.param("id");
  if (!id) return std::unexpected("missing id");
  const LibraryView view = view_of(server);
  const auto position = position_of(view.index().artist_by_id, *id);
  if (!position) return std::unexpected("unknown artist");
  const LocalArtist& artist = view.library().artists[*position];
  const StarMarks stars(server.stars());
  json albums = json::array();
  if (const Positions* of_artist = positions_of(view.index().artist_albums, *id)) {
    for (const std::uint32_t album_position : *of_artist) {
      const LocalAlbum& album = view.library().albums[album_position];
      albums.push_back(to_sub_album(album, "", stars.album(album.id)));
    }
  }
  return sub_ok(json{{"artist", json{{"id", artist.id},
                                     {"name", artist.name},
                                     {"albumCount", artist.album_count},
                                     {"album", std::move(albums)}}}});
}

EndpointResult get_album(LocalServer& server, const ApiRequest& request) {
  const auto id = request.param("id");
  if (!id) return std::unexpected("missing id");
  const LibraryView view = view_of(server);
  const auto position = position_of(view.index().album_by_id, *id);
  if (!position) return std::unexpected("unknown album");
  const StarMarks stars(server.stars());
  const Positions* songs = positions_of(view.index().album_songs, *id);
  std::string answer = R"("album":)";
  append_album(answer, view.index().album_records[*position], "",
               stars.album(view.library().albums[*position].id),
               songs ? song_list(view, *songs, stars) : "[]");
  return sub_ok_members(answer);
}

EndpointResult get_song(LocalServer& server, const ApiRequest& request) {
  const auto id = request.param("id");
  if (!id) return std::unexpected("missing id");
  const LibraryView view = view_of(server);
  const auto position = position_of(view.index().song_by_id, *id);
  if (!position) return std::unexpected("unknown song");
  const LocalSong& song = view.library().songs[*position];
  const StarMarks stars(server.stars());
  return sub_ok(json{{"song", to_sub_song(song, stars.song(song.id))}});
}

EndpointResult get_album_list2(LocalServer& server, const ApiRequest& request) {
  const std::string_view type = request.param("type").value_or("");
  const std::uint64_t size = count_param(request, "size", default_album_list_size);
  const std::uint64_t offset = count_param(request, "offset", 0);
  const std::string genre = common::unicode_lower(request.param("genre").value_or(""));

  return sub_ok_members(R"("albumList2":{"album":)" + album_list(server, type, genre, offset, size) + "}");
}

EndpointResult get_genres(LocalServer& server, const ApiRequest&) {
  const LibraryView view = view_of(server);
  json genres = json::array();
  for (const GenreCount& genre : view.index().genres) {
    genres.push_back(
        json{{"value", genre.value}, {"songCount", genre.song_count}, {"albumCount", genre.album_count}});
  }
  return sub_ok(json{{"genres", json{{"genre", std::move(genres)}}}});
}

EndpointResult get_songs_by_genre(LocalServer& server, const ApiRequest& request) {
  const std::string genre = common::unicode_lower(request.param("genre").value_or(""));
  const std::uint64_t count = count_param(request, "count", default_songs_by_genre_count);

  return sub_ok_members(R"("songsByGenre":{"song":)" + songs_of_genre(server, genre, count) + "}");
}

EndpointResult get_music_videos(LocalServer& server, const ApiRequest&) {
  const LibraryState& state = *server.library();
  std::lock_guard lock(state.library_mutex);
  json videos = json::array();
  for (const LocalVideo& video : state.library.videos) videos.push_back(to_sub_video(video));
  return sub_ok(json{{"musicVideos", json{{"video", std::move(videos)}}}});
}

}  // namespace local_server
