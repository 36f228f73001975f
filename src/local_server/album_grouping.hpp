// Groups scanned songs into albums and artists and puts the library's lists in order.
#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "local_server/library.hpp"

namespace local_server {

// What the scan learns about one album while walking.
struct AlbumAggregate {
  std::string name;  // as spelled by its first song
  std::string artist_id;
  std::optional<std::int32_t> year;  // from the first song that has one
  std::optional<std::string> genre;  // likewise
  std::uint64_t song_count = 0;
  std::uint32_t duration = 0;                       // sum of whole seconds, wrapping
  std::filesystem::path folder;                     // the first song's directory
  std::optional<std::string> embedded_art_song_id;  // the first song with a picture
};

struct Grouping {
  std::map<std::string, AlbumAggregate> albums;                // by album id
  std::map<std::string, std::set<std::string>> artist_albums;  // artist id -> album ids
};

// Adds one song, in walk order.
void add_song(Grouping& grouping, const LocalSong& song, bool has_picture,
              const std::filesystem::path& album_folder);

// Library song order: album id, then track number (missing last), then lower-cased title.
std::vector<LocalSong> sorted_songs(std::deque<LocalSong> songs);

// Albums and artists sorted by lower-cased name; names and counts come from the sorted songs.
std::vector<LocalAlbum> build_albums(const Grouping& grouping, const std::vector<LocalSong>& songs);
std::vector<LocalArtist> build_artists(const Grouping& grouping,
                                       const std::vector<LocalSong>& songs);

// The items moved into a vector in stable order of a key computed once per item.
template <typename Items, typename KeyOf>
auto sorted_by_key(Items items, KeyOf key_of) {
  using Item = typename Items::value_type;
  using Key = std::invoke_result_t<KeyOf, const Item&>;
  std::vector<std::pair<Key, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keys.emplace_back(key_of(items[i]), i);
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Item> sorted;
  sorted.reserve(items.size());
  for (const auto& key : keys) sorted.push_back(std::move(items[key.second]));
  return sorted;
}

}  // namespace local_server
