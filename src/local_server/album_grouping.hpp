// Groups scanned songs into albums and artists and puts the library's lists in order.
#pragma once
#include <algorithm>
#include <cstdint>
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
void sort_songs(std::vector<LocalSong>& songs);

// Albums and artists sorted by lower-cased name; names and counts come from the sorted songs.
std::vector<LocalAlbum> build_albums(const Grouping& grouping, const std::vector<LocalSong>& songs);
std::vector<LocalArtist> build_artists(const Grouping& grouping,
                                       const std::vector<LocalSong>& songs);

// Sorts the items in stable order of a key computed once per item. The items are moved in place,
// each once: a sorted copy of a hundred thousand songs would weigh tens of megabytes.
template <typename Item, typename KeyOf>
void sort_by_key(std::vector<Item>& items, KeyOf key_of) {
  using Key = std::invoke_result_t<KeyOf, const Item&>;
  std::vector<std::uint32_t> order(items.size());
  {
    std::vector<std::pair<Key, std::uint32_t>> keys;
    keys.reserve(items.size());
    for (std::uint32_t i = 0; i < items.size(); ++i) keys.emplace_back(key_of(items[i]), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].second;
  }
  // Position i receives the item at order[i]: follow each cycle of that permutation.
  std::vector<bool> placed(items.size());
  for (std::size_t start = 0; start < items.size(); ++start) {
    if (placed[start]) continue;
    Item held = std::move(items[start]);
    for (std::size_t at = start;;) {
      placed[at] = true;
      const std::size_t from = order[at];
      if (from == start) {
        items[at] = std::move(held);
        break;
      }
      items[at] = std::move(items[from]);
      at = from;
    }
  }
}

}  // namespace local_server
