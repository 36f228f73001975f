/*
 * Answers both search endpoints from one matcher. find_matches picks the positions of the first
 * matching songs, albums and artists in library order, each kind capped by its own limit.
 * handle_search turns those positions into plain JSON records built here, while sub_handle_search3
 * writes Subsonic text from the browse index's prepared records, with star marks added. Both build
 * their answer while a LibraryView is alive. The star sets are read only inside that span, so the
 * library is always taken before the star store.
 */
#include "local_server/search.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.hpp"
#include "local_server/browse.hpp"
#include "local_server/browse_index.hpp"
#include "local_server/local_server.hpp"
#include "local_server/stars.hpp"

namespace local_server {
namespace {

using common::json;

// Most matches kept of each kind; 0 keeps none of that kind, which is the search3 default for
// artists.
struct SearchLimits {
  std::uint64_t songs = 0;
  std::uint64_t albums = 0;
  std::uint64_t artists = 0;
};

struct SearchMatches {
  Positions songs;
  Positions albums;
  Positions artists;
};

// Visits positions 0..total-1 and stops as soon as limit positions are found, so a small limit
// does not scan the whole list. With limit 2 and matches at 3, 5 and 9, the result is {3, 5}.
template <typename Predicate>
Positions first_matches(std::size_t total, std::uint64_t limit, Predicate matches) {
  Positions found;
  for (std::uint32_t i = 0; i < total && found.size() < limit; ++i) {
    if (matches(i)) found.push_back(i);
  }
  return found;
}

// The first matches of each kind in library order. The needle is the lower-cased query; the
// empty needle is a substring of every field, so it matches everything.
SearchMatches find_matches(const LibraryView& view, std::string_view query, const SearchLimits& limits) {
  const Library& library = view.library();
  const BrowseIndex& index = view.index();
  const std::string needle = common::unicode_lower(query);
  // The needle is tested against the index's text for each item, not against the library records.
  const auto contains = [&](std::string_view field) { return field.find(needle) != std::string::npos; };
  return {
      .songs = first_matches(library.songs.size(), limits.songs,
                             [&](std::uint32_t i) {
                               // Position i indexes song_title, song_artist and song_album
                               // together with library.songs, so those index columns hold one
                               // entry per song in the same order.
                               return contains(index.song_title[i]) || contains(index.song_artist[i]) ||
                                      contains(index.song_album[i]);
                             }),
      .albums = first_matches(
          library.albums.size(), limits.albums,
          [&](std::uint32_t i) { return contains(index.album_name[i]) || contains(index.album_artist[i]); }),
      .artists = first_matches(library.artists.size(), limits.artists,
                               [&](std::uint32_t i) { return contains(index.artist_name[i]); }),
  };
}

// The library's own records, as generic objects filled member by member (see to_sub_song).
json song_record(const LocalSong& song) {
  json object(json::value_t::object);
  json::object_t& members = object.get_ref<json::object_t&>();
  members.emplace("id", song.id);
  members.emplace("title", song.title);
  members.emplace("artist", song.artist);
  members.emplace("artist_id", song.artist_id);
  members.emplace("album", song.album);
  members.emplace("album_id", song.album_id);
  // The cover art is named by the album's id, so every song of an album shares one cover.
  members.emplace("cover_art", song.album_id);
  members.emplace("duration", json_or_null(song.duration));
  members.emplace("track", json_or_null(song.track));
  members.emplace("year", json_or_null(song.year));
  members.emplace("genre", json_or_null(song.genre));
  members.emplace("suffix", song.suffix);
  members.emplace("has_lyrics", song.has_lyrics);
  // Left out entirely when the gain is not known, rather than written as null.
  if (song.replay_gain.known()) members.emplace("replay_gain", replay_gain_json(song.replay_gain));
  return object;
}

json album_record(const LocalAlbum& album) {
  json object(json::value_t::object);
  json::object_t& members = object.get_ref<json::object_t&>();
  members.emplace("id", album.id);
  members.emplace("name", album.name);
  members.emplace("artist", album.artist);
  members.emplace("artist_id", album.artist_id);
  members.emplace("song_count", album.song_count);
  members.emplace("duration", album.duration);
  members.emplace("year", json_or_null(album.year));
  members.emplace("genre", json_or_null(album.genre));
  return object;
}

json artist_record(const LocalArtist& artist) {
  json object(json::value_t::object);
  json::object_t& members = object.get_ref<json::object_t&>();
  members.emplace("id", artist.id);
  members.emplace("name", artist.name);
  members.emplace("album_count", artist.album_count);
  members.emplace("song_count", artist.song_count);
  return object;
}

// Each position must be a valid index into items; the positions come from find_matches over the
// same library view, so they are.
template <typename Item, typename Convert>
json array_of(const std::vector<Item>& items, const Positions& positions, Convert convert) {
  json array = json::array();
  for (const std::uint32_t position : positions) array.push_back(convert(items[position]));
  return array;
}

// The answers are built with the library (and the star store) locked, from the records prepared
// for this library generation; the endpoints send them after the locks are gone.

json library_records(LocalServer& server, std::string_view query) {
  // The view is kept until the JSON is built, so the positions found stay valid for the vectors
  // read below.
  const LibraryView view(*server.library());
  // Fixed caps for this endpoint: 200 songs, 100 albums and 100 artists.
  const SearchMatches found = find_matches(view, query, {.songs = 200, .albums = 100, .artists = 100});
  const Library& library = view.library();
  return json{{"songs", array_of(library.songs, found.songs, song_record)},
              {"albums", array_of(library.albums, found.albums, album_record)},
              {"artists", array_of(library.artists, found.artists, artist_record)}};
}

// Writes the JSON text by hand in the order album, artist, song, with each array filled by an
// append_* call on the index's prepared record at the same position.
std::string subsonic_results(LocalServer& server, std::string_view query, const SearchLimits& limits) {
  const LibraryView view(*server.library());
  const SearchMatches found = find_matches(view, query, limits);
  const Library& library = view.library();
  const BrowseIndex& index = view.index();
  // Taken after the library view, which keeps the documented lock order of library before star
  // store; it is held until the text is complete.
  const StarMarks stars(server.stars());
  std::string results = R"({"album":)";
  append_array(results, found.albums, [&](std::string& out, std::uint32_t position) {
    append_album(out, index.album_records[position], "", stars.album(library.albums[position].id));
  });
  results.append(R"(,"artist":)");
  append_array(results, found.artists, [&](std::string& out, std::uint32_t position) {
    append_artist(out, index.artist_records[position], stars.artist(library.artists[position].id));
  });
  results.append(R"(,"song":)");
  append_array(results, found.songs, [&](std::string& out, std::uint32_t position) {
    const LocalSong& song = library.songs[position];
    append_song(out, index.song_records[position], song.replay_gain, stars.song(song.id));
  });
  results.push_back('}');
  return results;
}

}  // namespace

EndpointResult handle_search(LocalServer& server, const ApiRequest& request) {
  // A missing q becomes the empty query, which matches everything up to the caps.
  return resp_json(library_records(server, request.param("q").value_or("")));
}

EndpointResult sub_handle_search3(LocalServer& server, const ApiRequest& request) {
  // Counts missing from the request use 48, 48 and 0, so artists are returned only when a client
  // asks for them.
  const SearchLimits limits{.songs = count_param(request, "songCount", 48),
                            .albums = count_param(request, "albumCount", 48),
                            .artists = count_param(request, "artistCount", 0)};
  return sub_ok_members(R"("searchResult3":)" +
                        subsonic_results(server, request.param("query").value_or(""), limits));
}

}  // namespace local_server
