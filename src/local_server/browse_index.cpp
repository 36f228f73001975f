/*
 * Builds and caches BrowseIndex, the derived look-ups that browse answers read. It holds id-sorted
 * position lists for binary search and position lists per album, artist and genre. It also holds
 * lower-cased texts for matching, prepared Subsonic records and genre counts. build_index runs
 * artists, then albums, then songs, because each step finds the previous kind by id. current_index
 * rebuilds under the cache mutex when the library's generation or any item count differs, and each
 * LibraryView keeps the lists lock and its index for as long as it lives.
 */
#include "local_server/browse_index.hpp"

#include <malloc.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <unordered_set>

#include "common/stable_id.hpp"
#include "common/text.hpp"

namespace local_server {
namespace {

// Only ASCII counts, so a letter that upper-cases to anything else files its artist under "#".
bool is_ascii_letter_or_digit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Positions of items in order of their ids, equal ids in list order.
template <typename Item>
Positions by_id(const std::vector<Item>& items) {
  Positions positions(items.size());
  std::iota(positions.begin(), positions.end(), 0u);
  // The sort key is a view into the item's id, so nothing is copied; stable_sort keeps list order
  // among equal ids.
  std::ranges::stable_sort(positions, {}, [&](std::uint32_t i) -> std::string_view { return items[i].id; });
  return positions;
}

template <typename Item>
std::optional<std::uint32_t> first_position(const Positions& sorted_by_id, const std::vector<Item>& items,
                                            std::string_view id) {
  // Binary search over positions keyed by id; with duplicate ids it finds the first in list order.
  // Example: ids b, a, a at positions 0, 1, 2 sort to 1, 2, 0, and looking up "a" gives 1.
  const auto found = std::ranges::lower_bound(sorted_by_id, id, {},
                                              [&](std::uint32_t i) -> std::string_view { return items[i].id; });
  if (found == sorted_by_id.end() || items[*found].id != id) return std::nullopt;
  return *found;
}

// Songs share one copy of their album's and artist's texts: each copy is worked on once.
template <typename Result>
class PerSharedText {
 public:
  template <typename Make>
  const Result& of(const SharedText& text, Make make) {
    // Keyed by the address of the shared string, not its contents. References returned stay valid
    // as the map grows, because unordered_map keeps its elements in place on rehash.
    const auto [entry, added] = results_.try_emplace(&text.str());
    if (added) entry->second = make(text.str());
    return entry->second;
  }

 private:
  std::unordered_map<const std::string*, Result> results_;
};

void index_songs(const Library& library, BrowseIndex& index) {
  const std::vector<LocalSong>& songs = library.songs;
  index.songs_by_id = by_id(songs);
  // One list per album is made up front so that songs can be pushed by album position.
  index.album_songs.resize(library.albums.size());
  index.song_title.reserve(songs.size());
  index.song_artist.reserve(songs.size());
  index.song_album.reserve(songs.size());
  index.song_records.reserve(songs.size());
  PerSharedText<std::optional<std::uint32_t>> album_of;
  PerSharedText<std::string_view> lower_of;
  const auto lower = [&](const std::string& text) { return index.texts.keep(common::unicode_lower(text)); };
  // Keyed by the genre as tagged and caching the pointer into genre_songs, so unicode_lower runs
  // once per distinct tag. Tags that differ only in case land in the same list. The pointers stay
  // valid because unordered_map does not move its elements.
  std::unordered_map<std::string_view, Positions*> songs_of_genre;  // by the genre as tagged
  for (std::uint32_t i = 0; i < songs.size(); ++i) {
    const LocalSong& song = songs[i];
    const std::optional<std::uint32_t> album = album_of.of(song.album_id, [&](std::string_view id) {
      return first_position(index.albums_by_id, library.albums, id);
    });
    // A song whose album id matches no album is left out of every album's list.
    if (album) index.album_songs[*album].push_back(i);
    if (song.genre) {
      auto [genre, added] = songs_of_genre.try_emplace(*song.genre);
      if (added) genre->second = &index.genre_songs[common::unicode_lower(*song.genre)];
      genre->second->push_back(i);
    }
    // Titles are copied per song, while artist and album names go through lower_of, so each shared
    // copy is lowered once.
    index.song_title.push_back(index.texts.copy(common::unicode_lower(song.title)));
    index.song_artist.push_back(lower_of.of(song.artist, lower));
    index.song_album.push_back(lower_of.of(song.album, lower));
    index.song_records.push_back(sub_song_record(song, index.texts));
  }
  // Each album's songs were added in library order; here they are put in track order.
  for (Positions& positions : index.album_songs) sort_by_track(library, positions);
}

void index_albums(const Library& library, BrowseIndex& index) {
  const std::vector<LocalAlbum>& albums = library.albums;
  index.albums_by_id = by_id(albums);
  index.artist_albums.resize(library.artists.size());
  index.album_name.reserve(albums.size());
  index.album_artist.reserve(albums.size());
  index.album_records.reserve(albums.size());
  for (std::uint32_t i = 0; i < albums.size(); ++i) {
    const LocalAlbum& album = albums[i];
    // An album whose artist id is unknown is in no artist's list but stays in every other list.
    if (const auto artist = first_position(index.artists_by_id, library.artists, album.artist_id)) {
      index.artist_albums[*artist].push_back(i);
    }
    if (album.genre) index.genre_albums[common::unicode_lower(*album.genre)].push_back(i);
    index.album_name.push_back(index.texts.copy(common::unicode_lower(album.name)));
    index.album_artist.push_back(index.texts.keep(common::unicode_lower(album.artist)));
    index.album_records.push_back(sub_album_record(album, index.texts));
    // The hash of the lower-cased name is what random_albums continues with its seed.
    index.album_name_hash.push_back(common::fnv1a_update(common::fnv1a_offset_basis, index.album_name.back()));
  }
  index.albums_in_order.resize(albums.size());
  std::iota(index.albums_in_order.begin(), index.albums_in_order.end(), 0u);
  index.albums_by_name = index.albums_in_order;
  // Stable sort by lower-cased name, so albums with equal names keep library order.
  std::ranges::stable_sort(index.albums_by_name, {}, [&](std::uint32_t album) { return index.album_name[album]; });
  // Each genre's by-name list filters the global by-name order. Membership is tested by binary
  // search, which works because each genre_albums list is in ascending position order.
  for (const auto& [genre, of_genre] : index.genre_albums) {
    Positions& by_name = index.genre_albums_by_name[genre];
    by_name.reserve(of_genre.size());
    std::ranges::copy_if(index.albums_by_name, std::back_inserter(by_name), [&](std::uint32_t album) {
      return std::ranges::binary_search(of_genre, album);
    });
  }
}

void index_artists(const Library& library, BrowseIndex& index) {
  const std::vector<LocalArtist>& artists = library.artists;
  index.artists_by_id = by_id(artists);
  index.artist_name.reserve(artists.size());
  index.artist_records.reserve(artists.size());
  for (std::uint32_t i = 0; i < artists.size(); ++i) {
    const LocalArtist& artist = artists[i];
    index.artist_name.push_back(index.texts.copy(common::unicode_lower(artist.name)));
    index.artists_by_letter[index_letter(artist.name)].push_back(i);
    index.artist_records.push_back(sub_artist_record(artist, index.texts));
  }
}

// Genres by song count, descending; equal counts in order of first appearance.
std::vector<GenreCount> count_genres(const Library& library, const BrowseIndex& index) {
  struct Entry {
    std::uint32_t first_song;
    GenreCount count;
  };
  std::vector<Entry> entries;
  entries.reserve(index.genre_songs.size());
  // Each songs list is non-empty, since it is created only when a song is pushed, and front() is
  // the genre's first song in library order. This makes the final order independent of the map's
  // iteration order.
  for (const auto& [genre, songs] : index.genre_songs) {
    std::unordered_set<std::string_view> albums;
    // Albums are counted as distinct album ids among the genre's songs, including ids that match
    // no album.
    for (const std::uint32_t song : songs) albums.insert(library.songs[song].album_id);
    entries.push_back({songs.front(), {genre, songs.size(), albums.size()}});
  }
  std::ranges::sort(entries, [](const Entry& a, const Entry& b) {
    if (a.count.song_count != b.count.song_count) return a.count.song_count > b.count.song_count;
    return a.first_song < b.first_song;
  });
  std::vector<GenreCount> genres;
  genres.reserve(entries.size());
  for (Entry& entry : entries) genres.push_back(std::move(entry.count));
  return genres;
}

std::shared_ptr<const BrowseIndex> build_index(const Library& library) {
  auto index = std::make_shared<BrowseIndex>();
  // These four values are the only ones built_from compares to decide whether the index is stale.
  index->generation = library.generation;
  index->song_total = library.songs.size();
  index->album_total = library.albums.size();
  index->artist_total = library.artists.size();
  // Songs find their albums, and albums their artists, by id.
  index_artists(library, *index);
  index_albums(library, *index);
  index_songs(library, *index);
  index->genres = count_genres(library, *index);
  return index;
}

std::shared_ptr<const BrowseIndex> current_index(BrowseIndexCache& cache, const Library& library) {
  std::lock_guard lock(cache.mutex);
  // The rebuild runs under the cache mutex, so concurrent readers wait for one build rather than
  // building twice.
  if (!cache.index || !cache.index->built_from(library)) {
    // Only a reader of the library holds an index, and the library changes only once no one
    // reads it: the old index is free to go before the new one is built, so that there are
    // never two. Its pages may lie in another thread's heap: hand them back.
    cache.index.reset();
    ::malloc_trim(0);
    cache.index = build_index(library);
  }
  return cache.index;
}

}  // namespace

bool BrowseIndex::built_from(const Library& library) const {
  return generation == library.generation && song_total == library.songs.size() &&
         album_total == library.albums.size() && artist_total == library.artists.size();
}

std::string index_letter(std::string_view name) {
  // Example: "zed" gives "Z", while "ábba" upper-cases to "Á", which is not ASCII, so it gives
  // "#". Full case mapping can give more than one character: "ß" becomes "SS".
  if (name.empty()) return "#";
  std::int32_t offset = 0;
  UChar32 first = 0;
  // Decodes one code point from at most the first four bytes; malformed UTF-8 yields a negative
  // value and so "#".
  U8_NEXT(name.data(), offset, static_cast<std::int32_t>(std::min<std::size_t>(name.size(), 4)), first);
  if (first < 0) return "#";
  icu::UnicodeString upper(first);
  upper.toUpper(icu::Locale::getRoot());
  std::string letter;
  for (std::int32_t i = 0; i < upper.length(); ++i) {
    const char16_t c = upper.charAt(i);
    if (!is_ascii_letter_or_digit(c)) return "#";
    letter.push_back(static_cast<char>(c));
  }
  return letter;
}

void sort_by_track(const Library& library, Positions& songs) {
  // Songs with a track number sort first by that number, and songs without one come after them;
  // the sort is stable, so ties keep the given order. Example: tracks 2, none, 1 become 1, 2,
  // none.
  std::ranges::stable_sort(songs, {}, [&](std::uint32_t song) {
    const std::optional<std::uint32_t>& track = library.songs[song].track;
    return std::pair(!track.has_value(), track.value_or(0));
  });
}

// Holds lists_mutex for the view's lifetime and keeps a shared reference to the index, so a later
// rebuild cannot free the index this view reads.
LibraryView::LibraryView(const LibraryState& state)
    : lists_lock_(state.lists_mutex), library_(state.library), index_(current_index(state.browse_index, state.library)) {}

std::optional<std::uint32_t> LibraryView::song_position(std::string_view id) const {
  return first_position(index_->songs_by_id, library_.songs, id);
}

std::optional<std::uint32_t> LibraryView::album_position(std::string_view id) const {
  return first_position(index_->albums_by_id, library_.albums, id);
}

std::optional<std::uint32_t> LibraryView::artist_position(std::string_view id) const {
  return first_position(index_->artists_by_id, library_.artists, id);
}

// Making and dropping a view builds the index ahead of the first request whenever it is stale.
void prepare_browse_index(const LibraryState& state) { const LibraryView view(state); }

}  // namespace local_server
