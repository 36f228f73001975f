#include "local_server/art_sources.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "local_server/directory_walk.hpp"

namespace local_server {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 8> cover_names = {
    "folder.jpg", "Folder.jpg", "cover.jpg", "Cover.jpg",
    "front.jpg",  "albumart.jpg", "folder.png", "cover.png"};
constexpr std::array<std::string_view, 4> artist_image_names = {"artist.jpg", "Artist.jpg",
                                                                "artist.png", "Artist.png"};

void add_candidates(std::vector<fs::path>& candidates, const fs::path& dir,
                    std::span<const std::string_view> names) {
  for (const std::string_view name : names) candidates.push_back(dir / name);
}

// The first candidate that is a regular file (links followed) decides: its canonical path when
// that lies inside the library, otherwise no image at all.
std::optional<fs::path> first_image(const std::vector<fs::path>& candidates,
                                    const LibraryRoots& roots) {
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    if (!fs::is_regular_file(candidate, error)) continue;
    fs::path canonical = fs::canonical(candidate, error);
    if (error || !path_is_inside(canonical, roots.canonical)) return std::nullopt;
    return canonical;
  }
  return std::nullopt;
}

bool is_library_root(const fs::path& dir, const LibraryRoots& roots) {
  return dir == roots.folder || dir == roots.canonical;
}

// The deepest directory holding all of folders; nothing when they share no leading component.
std::optional<fs::path> deepest_common_directory(const std::vector<fs::path>& folders) {
  const fs::path& first = folders.front();
  auto common_end = first.end();
  for (const fs::path& folder : folders) {
    common_end = std::mismatch(first.begin(), common_end, folder.begin(), folder.end()).first;
  }
  if (common_end == first.begin()) return std::nullopt;
  fs::path common;
  for (auto part = first.begin(); part != common_end; ++part) common /= *part;
  return common;
}

std::optional<fs::path> find_artist_image(const std::set<std::string>& album_ids,
                                          const Grouping& grouping, const LibraryRoots& roots) {
  std::vector<fs::path> folders;
  for (const std::string& album_id : album_ids) folders.push_back(grouping.albums.at(album_id).folder);
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());

  const std::optional<fs::path> artist_folder = deepest_common_directory(folders);
  if (!artist_folder || is_library_root(*artist_folder, roots)) return std::nullopt;

  std::vector<fs::path> candidates;
  add_candidates(candidates, *artist_folder, artist_image_names);
  if (folders.size() == 1) {
    const fs::path parent = artist_folder->parent_path();
    if (artist_folder->has_relative_path() && !parent.empty() && !is_library_root(parent, roots)) {
      add_candidates(candidates, parent, artist_image_names);
    }
  } else {
    add_candidates(candidates, *artist_folder, cover_names);
  }
  return first_image(candidates, roots);
}

}  // namespace

std::unordered_map<std::string, ArtSource> find_art_sources(const Grouping& grouping,
                                                            const LibraryRoots& roots) {
  std::unordered_map<std::string, ArtSource> art;
  std::vector<fs::path> candidates;
  for (const auto& [album_id, album] : grouping.albums) {
    candidates.clear();
    add_candidates(candidates, album.folder, cover_names);
    art[album_id] = {.folder_image = first_image(candidates, roots),
                     .embedded_art_song_id = album.embedded_art_song_id};
  }
  for (const auto& [artist_id, album_ids] : grouping.artist_albums) {
    ArtSource entry;
    if (std::optional<fs::path> image = find_artist_image(album_ids, grouping, roots)) {
      entry.folder_image = std::move(image);
    } else {
      for (const std::string& album_id : album_ids) {
        const ArtSource& album_art = art.at(album_id);
        if (album_art.folder_image || album_art.embedded_art_song_id) {
          entry = album_art;
          break;
        }
      }
    }
    art[artist_id] = std::move(entry);
  }
  return art;
}

}  // namespace local_server
