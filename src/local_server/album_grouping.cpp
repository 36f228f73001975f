/*
 * Builds the library's album and artist lists from songs added one at a time during a walk.
 * add_song fills a Grouping whose albums keep the first song's name, artist id and folder, and the
 * first year, genre and picture song seen. build_albums and build_artists later read that Grouping
 * together with the song list, and each artist's display name comes from the first song carrying
 * that artist id. The names therefore depend on the order of the songs passed in, and sort_by_key
 * orders every list stably.
 */
#include "local_server/album_grouping.hpp"

#include <string_view>
#include <tuple>
#include <unordered_map>

#include "common/text.hpp"

namespace local_server {
namespace {

constexpr std::string_view unknown_artist = "Unknown Artist";

// Artist id -> the artist text of the first song with that id.
std::unordered_map<std::string_view, std::string_view> first_artist_names(
    const std::vector<LocalSong>& songs) {
  std::unordered_map<std::string_view, std::string_view> names;
  // try_emplace keeps the first name per id. The keys and values are views into songs, so the map
  // must not outlive that vector.
  for (const LocalSong& song : songs) names.try_emplace(song.artist_id, song.artist);
  return names;
}

std::string name_of(const std::unordered_map<std::string_view, std::string_view>& names,
                    const std::string& artist_id) {
  const auto found = names.find(artist_id);
  // An artist id that no song carries is shown as "Unknown Artist".
  return std::string(found == names.end() ? unknown_artist : found->second);
}

}  // namespace

void add_song(Grouping& grouping, const LocalSong& song, bool has_picture,
              const std::filesystem::path& album_folder) {
  // try_emplace creates the entry only for an album id not seen yet, and inserted says whether
  // this song is that album's first.
  auto [entry, inserted] = grouping.albums.try_emplace(song.album_id);
  AlbumAggregate& album = entry->second;
  if (inserted) {
    album.name = song.album;
    album.artist_id = song.artist_id;
    album.folder = album_folder;
  }
  // Year and genre come from the first song that has one; a song without them leaves the field
  // open for later songs.
  if (!album.year) album.year = song.year;
  if (!album.genre) album.genre = song.genre;
  // A song with no duration adds 0; the 32-bit sum wraps on overflow.
  album.duration += song.duration.value_or(0);
  ++album.song_count;
  if (has_picture && !album.embedded_art_song_id) album.embedded_art_song_id = song.id;
  // An album id is made from its artist's, so an album has one artist id.
  if (inserted) grouping.artist_albums[song.artist_id].insert(song.album_id);
}

void sort_songs(std::vector<LocalSong>& songs) {
  // !has_value puts tracked songs (false) before untracked ones (true) within an album, so tracks
  // 2, none, 1 come out as 1, 2, none; value_or(0) orders only the tracked ones.
  sort_by_key(songs, [](const LocalSong& song) {
    // The view is only compared while no song has moved yet.
    return std::tuple(std::string_view(song.album_id), !song.track.has_value(),
                      song.track.value_or(0), common::unicode_lower(song.title));
  });
}

std::vector<LocalAlbum> build_albums(const Grouping& grouping,
                                     const std::vector<LocalSong>& songs) {
  const auto names = first_artist_names(songs);
  std::vector<LocalAlbum> albums;
  albums.reserve(grouping.albums.size());
  for (const auto& [id, album] : grouping.albums) {
    albums.push_back({.id = id,
                      .name = album.name,
                      .artist = name_of(names, album.artist_id),
                      .artist_id = album.artist_id,
                      .song_count = album.song_count,
                      .duration = album.duration,
                      .year = album.year,
                      .genre = album.genre});
  }
  // Stable, so albums with the same lower-cased name keep the map's album id order.
  sort_by_key(albums, [](const LocalAlbum& album) { return common::unicode_lower(album.name); });
  return albums;
}

std::vector<LocalArtist> build_artists(const Grouping& grouping,
                                       const std::vector<LocalSong>& songs) {
  const auto names = first_artist_names(songs);
  std::unordered_map<std::string_view, std::uint64_t> song_counts;
  // Counts every song per artist id; an artist with albums but no matching song gets 0 below.
  for (const LocalSong& song : songs) ++song_counts[song.artist_id];
  std::vector<LocalArtist> artists;
  artists.reserve(grouping.artist_albums.size());
  for (const auto& [id, album_ids] : grouping.artist_albums) {
    const auto count = song_counts.find(id);
    artists.push_back({.id = id,
                       .name = name_of(names, id),
                       .album_count = album_ids.size(),
                       .song_count = count == song_counts.end() ? 0 : count->second});
  }
  sort_by_key(artists, [](const LocalArtist& artist) { return common::unicode_lower(artist.name); });
  return artists;
}

}  // namespace local_server
