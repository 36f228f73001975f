// Look-up tables derived from one generation of the library, so that browse and search answers
// need no linear scans, no sorting, no case mapping and no JSON building per request: ids to list
// positions, the songs of each album and the albums of each artist, album orders, lower-cased
// texts, artist index letters, genre counts and the Subsonic JSON of every song, album and artist.
// Built by the scan that installs a library (or by the first request after the library changed)
// and shared until it changes again.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "local_server/library.hpp"
#include "local_server/sub_records.hpp"
#include "local_server/text_pool.hpp"

namespace local_server {

using Positions = std::vector<std::uint32_t>;  // indexes into one of the library's lists

struct GenreCount {
  std::string value;  // lower-cased genre
  std::uint64_t song_count = 0;
  std::uint64_t album_count = 0;  // distinct albums
};

// Views point into the library the index was built from or into the index's own pool: an index
// is only read while that library is locked and still has the index's generation.
struct BrowseIndex {
  std::uint64_t generation = 0;
  std::size_t song_total = 0, album_total = 0, artist_total = 0;

  // Positions in order of their ids (equal ids by position): see LibraryView's look-ups.
  Positions songs_by_id, albums_by_id, artists_by_id;
  std::vector<Positions> album_songs;    // by album position: its songs, by track
  std::vector<Positions> artist_albums;  // by artist position: its albums
  std::unordered_map<std::string, Positions> genre_songs;   // lower-cased genre -> songs
  std::unordered_map<std::string, Positions> genre_albums;  // lower-cased genre -> albums

  // Albums by lower-cased name (equal names by position), all and per lower-cased genre.
  Positions albums_in_order;  // 0, 1, 2, ...
  Positions albums_by_name;
  std::unordered_map<std::string, Positions> genre_albums_by_name;
  // FNV-1a state after each album's lower-cased name: random orders fold in their seed only.
  std::vector<std::uint64_t> album_name_hash;

  // The texts below and the records' texts. Declared before the views into it.
  TextPool texts;

  // Lower-cased texts by list position.
  std::vector<std::string_view> song_title, song_artist, song_album;
  std::vector<std::string_view> album_name, album_artist;
  std::vector<std::string_view> artist_name;

  std::map<std::string, Positions> artists_by_letter;  // index letter -> artists; byte order
  std::vector<GenreCount> genres;                      // by song count, descending

  // Subsonic JSON by list position.
  std::vector<SubRecord> song_records, album_records, artist_records;

  bool built_from(const Library& library) const;
};

// The first character of name upper-cased (full Unicode mapping, possibly several characters),
// or "#" when the name is empty or the result is not all ASCII letters and digits.
std::string index_letter(std::string_view name);

// Stable sort of song positions by track number, songs without one last.
void sort_by_track(const Library& library, Positions& songs);

// The library's lists held for one request together with their index. Requests share the lists
// (lists_mutex, shared): they neither wait for nor block one another, only a scan installing new
// lists waits for them. Lock order: the lists, then the index cache (released again at once), then
// the star store.
class LibraryView {
 public:
  explicit LibraryView(const LibraryState& state);

  const Library& library() const { return library_; }
  const BrowseIndex& index() const { return *index_; }

  // The first list position of id, if the list holds it.
  std::optional<std::uint32_t> song_position(std::string_view id) const;
  std::optional<std::uint32_t> album_position(std::string_view id) const;
  std::optional<std::uint32_t> artist_position(std::string_view id) const;

 private:
  std::shared_lock<std::shared_mutex> lists_lock_;
  const Library& library_;
  std::shared_ptr<const BrowseIndex> index_;
};

// Builds the index of the installed lists unless it is current, so that the first browse call
// after a scan does not wait for it.
void prepare_browse_index(const LibraryState& state);

}  // namespace local_server
