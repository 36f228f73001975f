/*
 * Implements the Subsonic read endpoints over a LibraryView, which holds the library lists lock
 * and the current BrowseIndex for as long as it lives. Most list answers are appended straight
 * into JSON text from records the index has already built (song, album and artist records).
 * Single-item answers and videos go through the to_sub_* builders and sub_ok instead. Album lists
 * are filtered by lower-cased genre and paged by offset and size. For type "random" the albums are
 * drawn by a hash seeded from the clock.
 */
#include "local_server/browse.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <span>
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
// Used when the size parameter is missing or is not a plain count; see count_param.
constexpr std::uint64_t default_album_list_size = 100;
constexpr std::uint64_t default_songs_by_genre_count = 2000;

// "YYYY-MM-DDTHH:MM:SSZ" in UTC, made without allocating: album lists date every album.
class UtcDateTime {
 public:
  // Splits the seconds into a calendar day and a time of day. floor rounds toward the past, so the
  // day start is never after the moment. Example: 86461 gives the day 1970-01-02 and the time
  // 00:01:01, written as 1970-01-02T00:01:01Z.
  explicit UtcDateTime(std::int64_t seconds_since_epoch) {
    using namespace std::chrono;
    const sys_seconds moment{seconds(seconds_since_epoch)};
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss time{moment - day};
    // The year takes exactly four characters, because put keeps only the last four digits of the
    // value.
    put(0, static_cast<unsigned>(static_cast<int>(date.year())), 4, '-');
    put(5, static_cast<unsigned>(date.month()), 2, '-');
    put(8, static_cast<unsigned>(date.day()), 2, 'T');
    put(11, static_cast<unsigned>(time.hours().count()), 2, ':');
    put(14, static_cast<unsigned>(time.minutes().count()), 2, ':');
    put(17, static_cast<unsigned>(time.seconds().count()), 2, 'Z');
  }
  // The view points into this object, so it must not outlive it. In album_list the temporary lives
  // to the end of the full expression that uses it.
  std::string_view text() const { return {chars_, sizeof chars_}; }

 private:
  // The last digits of value, then the separator.
  void put(std::size_t at, unsigned value, std::size_t digits, char separator) {
    // Fills from the right, dividing by ten each step, so shorter values get leading zeros.
    // Example: put(5, 3, 2, '-') writes "03-" at offsets 5 to 7.
    for (std::size_t i = digits; i-- > 0; value /= 10) chars_[at + i] = static_cast<char>('0' + value % 10);
    chars_[at + digits] = separator;
  }

  // Exactly the 20 characters of the format, with no terminator.
  char chars_[20];
};

// Nanoseconds since the Unix epoch in lower-case hexadecimal, "0" before the epoch.
std::string random_seed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  // Sixteen hexadecimal digits hold any 64-bit value, so to_chars always has room.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits,
                                 static_cast<std::uint64_t>(std::max<std::int64_t>(nanoseconds, 0)), 16);
  return std::string(digits, end.ptr);
}

// Appends one prepared record per position and adds what the index does not hold: the song's
// replay gain and its current star mark.
std::string song_list(const LibraryView& view, const Positions& songs, const StarMarks& stars) {
  std::string list;
  append_array(list, songs, [&](std::string& out, std::uint32_t position) {
    const LocalSong& song = view.library().songs[position];
    append_song(out, view.index().song_records[position], song.replay_gain, stars.song(song.id));
  });
  return list;
}

// Returns a pointer rather than a copy, null when the key is absent, so callers can tell an
// unknown genre from an empty list.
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

using PositionSpan = std::span<const std::uint32_t>;

// Both bounds are clamped, so an offset past the end gives an empty span and a size past the end
// stops at the end. Example: 10 items, offset 8 and size 5 give items 8 and 9.
PositionSpan page(PositionSpan list, std::uint64_t offset, std::uint64_t size) {
  list = list.subspan(std::min<std::uint64_t>(offset, list.size()));
  return list.first(std::min<std::uint64_t>(size, list.size()));
}

// The prepared albums of an album list, filtered by genre: in library order (the order of
// "newest", "recent", "frequent" and the draw of "random") or by name (every other type).
PositionSpan prepared_albums(const BrowseIndex& index, bool by_name, const std::string& genre) {
  if (genre.empty()) return by_name ? index.albums_by_name : index.albums_in_order;
  const Positions* of_genre = positions_of(by_name ? index.genre_albums_by_name : index.genre_albums, genre);
  // An unknown genre gives an empty span, so the list answers an empty array.
  return of_genre ? PositionSpan(*of_genre) : PositionSpan();
}

// The first count albums by the FNV-1a id of their lower-cased name followed by a fresh seed,
// equal ids in the given order (ascending positions).
Positions random_albums(const BrowseIndex& index, PositionSpan albums, std::uint64_t count) {
  const std::string seed = random_seed();
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
  keyed.reserve(albums.size());
  for (const std::uint32_t album : albums) {
    // album_name_hash is the FNV-1a state after the lower-cased name. Continuing it with the seed
    // gives a key for this call without hashing the name again.
    keyed.emplace_back(common::fnv1a_update(index.album_name_hash[album], seed), album);
  }
  const auto end = keyed.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(count, keyed.size()));
  // Only the first count pairs are ordered. Pairs compare by key and then by position, so the
  // sorted prefix is fully determined. Example: drawing 3 of 100 albums sorts just the three
  // smallest keys.
  std::ranges::partial_sort(keyed.begin(), end, keyed.end());
  Positions drawn;
  drawn.reserve(static_cast<std::size_t>(end - keyed.begin()));
  for (auto it = keyed.begin(); it != end; ++it) drawn.push_back(it->second);
  return drawn;
}

// The view takes the lists lock for its lifetime and brings the browse index up to date when it is
// made.
LibraryView view_of(LocalServer& server) { return LibraryView(*server.library()); }

// The list answers below are built with the library and the star store locked; the callers wrap
// and write them after the locks are gone.

std::string artist_index(LocalServer& server) {
  const LibraryView view = view_of(server);
  const StarMarks stars(server.stars());
  std::string index;
  // Each element is a letter with the positions of its artists, written as
  // {"artist":[...],"name":letter}.
  append_array(index, view.index().artists_by_letter, [&](std::string& out, const auto& letter_artists) {
    const auto& [letter, artists] = letter_artists;
    out.append(R"({"artist":)");
    append_array(out, artists, [&](std::string& list, std::uint32_t position) {
      append_artist(list, view.index().artist_records[position],
                    stars.artist(view.library().artists[position].id));
    });
    // The letter goes through the JSON serializer, so its quoting and escaping are handled there.
    out.append(R"(,"name":)").append(common::to_compact(json(letter))).push_back('}');
  });
  return index;
}

std::string album_list(LocalServer& server, std::string_view type, const std::string& genre,
                       std::uint64_t offset, std::uint64_t size) {
  const LibraryView view = view_of(server);
  const BrowseIndex& index = view.index();
  const bool random = type == "random";
  // Only "newest", "recent", "frequent" and "random" keep library order. Any other type, including
  // a missing or unknown one, is listed by name.
  const bool by_name = !random && type != "newest" && type != "recent" && type != "frequent";
  PositionSpan albums = prepared_albums(index, by_name, genre);
  Positions drawn;
  if (random) {
    // Only as many albums are drawn as the page can reach: offset plus size, each clamped to the
    // list length so the sum cannot overflow. Example: 50 albums, offset 10 and size 20 draw 30,
    // and page keeps the last 20 of them.
    drawn = random_albums(index, albums, std::min<std::uint64_t>(offset, albums.size()) +
                                             std::min<std::uint64_t>(size, albums.size()));
    // albums now points into drawn; both live until the function returns.
    albums = drawn;
  }
  albums = page(albums, offset, size);
  const StarMarks stars(server.stars());
  std::string list;
  append_array(list, albums, [&](std::string& out, std::uint32_t position) {
    // An album's created date is the epoch plus its library position in seconds, so it stays the
    // same across calls while the library is unchanged.
    append_album(out, index.album_records[position], UtcDateTime(album_list_epoch + position).text(),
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
    // The cut to count is made in library order before sorting, so it is not a cut in track order.
    songs.assign(of_genre->begin(), of_genre->begin() + std::min<std::uint64_t>(count, of_genre->size()));
  }
  // Songs with a track number come first by number, and untracked songs follow.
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
  members.emplace("coverArt", song.album_id);
  // A missing optional tag becomes a JSON null rather than being left out, unlike the optional
  // video fields.
  members.emplace("track", json_or_null(song.track));
  members.emplace("year", json_or_null(song.year));
  members.emplace("genre", json_or_null(song.genre));
  members.emplace("duration", json_or_null(song.duration));
  members.emplace("suffix", song.suffix);
  // The path member is always the empty string.
  members.emplace("path", "");
  members.emplace("starred", starred);
  // replayGain is present only when the gain is known; otherwise the member is absent.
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
  // The required fields use the initializer form; the optional ones are added only when they hold
  // a value.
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
  // Drops one leading '+'. A '-' is still rejected, because from_chars accepts no sign for an
  // unsigned type.
  if (text->starts_with('+')) text->remove_prefix(1);
  std::uint64_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  // Any error, overflow included, or any trailing character gives the fallback. Example: "12"
  // gives 12, while "12x", "" and "99999999999999999999" all give the fallback.
  return error == std::errc() && stop == end ? value : fallback;
}

EndpointResult get_artists(LocalServer& server, const ApiRequest&) {
  // ignoredArticles is empty, and index_letter groups names by their first character as written,
  // so no articles are skipped.
  return sub_ok_members(R"("artists":{"ignoredArticles":"","index":)" + artist_index(server) + "}");
}

EndpointResult get_artist(LocalServer& server, const ApiRequest& request) {
  const auto id = request.param("id");
  if (!id) return std::unexpected("missing id");
  const LibraryView view = view_of(server);
  const auto position = view.artist_position(*id);
  if (!position) return std::unexpected("unknown artist");
  const LocalArtist& artist = view.library().artists[*position];
  const StarMarks stars(server.stars());
  json albums = json::array();
  // artist_albums holds album positions in library order; created stays empty outside album lists.
  for (const std::uint32_t album_position : view.index().artist_albums[*position]) {
    const LocalAlbum& album = view.library().albums[album_position];
    albums.push_back(to_sub_album(album, "", stars.album(album.id)));
  }
  // This answer is built as a json tree, unlike the list answers, which are appended as text.
  return sub_ok(json{{"artist", json{{"id", artist.id},
                                     {"name", artist.name},
                                     {"albumCount", artist.album_count},
                                     {"album", std::move(albums)}}}});
}

EndpointResult get_album(LocalServer& server, const ApiRequest& request) {
  const auto id = request.param("id");
  if (!id) return std::unexpected("missing id");
  const LibraryView view = view_of(server);
  const auto position = view.album_position(*id);
  if (!position) return std::unexpected("unknown album");
  const StarMarks stars(server.stars());
  std::string answer = R"("album":)";
  // The album record carries its song list as its songs, already in track order from the index
  // build.
  append_album(answer, view.index().album_records[*position], "",
               stars.album(view.library().albums[*position].id),
               song_list(view, view.index().album_songs[*position], stars));
  return sub_ok_members(answer);
}

EndpointResult get_song(LocalServer& server, const ApiRequest& request) {
  const auto id = request.param("id");
  if (!id) return std::unexpected("missing id");
  const LibraryView view = view_of(server);
  const auto position = view.song_position(*id);
  if (!position) return std::unexpected("unknown song");
  const LocalSong& song = view.library().songs[*position];
  const StarMarks stars(server.stars());
  return sub_ok(json{{"song", to_sub_song(song, stars.song(song.id))}});
}

EndpointResult get_album_list2(LocalServer& server, const ApiRequest& request) {
  // A missing type becomes "", which album_list lists by name.
  const std::string_view type = request.param("type").value_or("");
  const std::uint64_t size = count_param(request, "size", default_album_list_size);
  const std::uint64_t offset = count_param(request, "offset", 0);
  // The genre is lower-cased with Unicode rules to match the lower-cased keys of the index, so the
  // match ignores case.
  const std::string genre = common::unicode_lower(request.param("genre").value_or(""));

  return sub_ok_members(R"("albumList2":{"album":)" + album_list(server, type, genre, offset, size) + "}");
}

EndpointResult get_genres(LocalServer& server, const ApiRequest&) {
  const LibraryView view = view_of(server);
  json genres = json::array();
  // Genres arrive already counted and ordered by the index; see count_genres.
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
  // Videos are not in the browse index, so they are read from the library under its library mutex
  // rather than through a LibraryView.
  std::lock_guard lock(state.library_mutex);
  json videos = json::array();
  for (const LocalVideo& video : state.library.videos) videos.push_back(to_sub_video(video));
  return sub_ok(json{{"musicVideos", json{{"video", std::move(videos)}}}});
}

}  // namespace local_server
