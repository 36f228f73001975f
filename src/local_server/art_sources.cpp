/*
 * Decides, once per scan, which image file stands for each album and artist. During the directory
 * walk, remember_folder records which of the known cover and artist image names each folder lists.
 * find_art_sources then tries candidate names folder by folder, using that record instead of a
 * stat where it can. A candidate decides as soon as it is a regular file: the result is its
 * canonical path when that lies inside the library roots, and no folder image at all otherwise.
 * Artists without an image of their own fall back to the art of one of their albums.
 */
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

// Tried in this order; the first name that exists as a regular file decides.
constexpr std::array<std::string_view, 8> cover_names = {"folder.jpg", "Folder.jpg", "cover.jpg",
                                                         "Cover.jpg",  "front.jpg",  "albumart.jpg",
                                                         "folder.png", "cover.png"};
constexpr std::array<std::string_view, 4> artist_image_names = {"artist.jpg", "Artist.jpg",
                                                                "artist.png", "Artist.png"};

// Image names to try in one folder, in order.
struct Candidates {
  const fs::path& dir;
  std::span<const std::string_view> names;
};

struct ArtLookup {
  const LibraryRoots& roots;
  const KnownFolders& folders;
};

// What one candidate name says: nothing (not a regular file: try the next name), or the decision
// (its canonical path when that lies inside the library, otherwise no image at all).
struct Decision {
  bool decided = false;
  std::optional<fs::path> image;
};

// Resolves links and relative parts; a resolution error is treated like a path outside the library
// and decides on no image.
Decision decide_by_canonical_path(const fs::path& candidate, const LibraryRoots& roots) {
  std::error_code error;
  fs::path canonical = fs::canonical(candidate, error);
  if (error || !path_is_inside(canonical, roots.canonical)) return {.decided = true, .image = {}};
  return {.decided = true, .image = std::move(canonical)};
}

Decision decide_by_stat(const fs::path& candidate, const LibraryRoots& roots) {
  std::error_code error;
  // A missing file or a stat error leaves the decision open, so the next name is tried.
  if (!fs::is_regular_file(candidate, error)) return {};
  return decide_by_canonical_path(candidate, roots);
}

Decision decide(const fs::path& dir, std::string_view name, const ArtLookup& lookup) {
  // Folders the walk listed are answered from that listing; any other folder needs a stat.
  const auto known = lookup.folders.find(dir.native());
  if (known == lookup.folders.end()) return decide_by_stat(dir / name, lookup.roots);
  const auto& images = known->second.images;
  const auto listed = std::ranges::find(images, name, &DirectoryEntry::name);
  // A name absent from the listing does not exist in that folder, so the next name is tried.
  if (listed == images.end()) return {};
  switch (listed->type) {
    case fs::file_type::regular: {
      // Not a link, in a folder reached without links: its canonical path needs no resolving.
      fs::path canonical = known->second.canonical / name;
      if (!path_is_inside(canonical, lookup.roots.canonical)) return {.decided = true, .image = {}};
      return {.decided = true, .image = std::move(canonical)};
    }
    case fs::file_type::symlink:
      // A link is followed with a stat and then resolved, since its target may lie anywhere.
      return decide_by_stat(dir / name, lookup.roots);
    // Folders and other entry types never decide.
    default:
      return {};
  }
}

// The first candidate that is a regular file (links followed) decides.
std::optional<fs::path> first_image(std::span<const Candidates> candidates,
                                    const ArtLookup& lookup) {
  for (const Candidates& group : candidates) {
    for (const std::string_view name : group.names) {
      Decision decision = decide(group.dir, name, lookup);
      // An image outside the library also ends the search, and nothing is returned rather than
      // trying later names.
      if (decision.decided) return std::move(decision.image);
    }
  }
  return std::nullopt;
}

bool is_library_root(const fs::path& dir, const LibraryRoots& roots) {
  // Compared both as walked and as canonical, so either spelling of the root counts.
  return dir == roots.folder || dir == roots.canonical;
}

// The deepest directory holding all of folders; nothing when they share no leading component.
std::optional<fs::path> deepest_common_directory(const std::vector<fs::path>& folders) {
  // folders must not be empty. Each pass narrows common_end to the prefix shared with one more
  // folder: /m/A/X and /m/A/Y give /m/A.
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
                                          const Grouping& grouping, const ArtLookup& lookup) {
  std::vector<fs::path> folders;
  for (const std::string& album_id : album_ids)
    folders.push_back(grouping.albums.at(album_id).folder);
  // Sorted and deduplicated, so several albums in one folder count as a single folder.
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());

  const std::optional<fs::path> artist_folder = deepest_common_directory(folders);
  // A shared ancestor that is the library root is not searched for an artist image.
  if (!artist_folder || is_library_root(*artist_folder, lookup.roots)) return std::nullopt;

  const fs::path parent = artist_folder->parent_path();
  std::vector<Candidates> candidates = {{*artist_folder, artist_image_names}};
  // With several folders, the common folder may also hold a cover. With a single folder, that
  // folder is the album's own, so the parent's artist image names are tried after its own.
  if (folders.size() > 1) {
    candidates.push_back({*artist_folder, cover_names});
  } else if (artist_folder->has_relative_path() && !parent.empty() &&
             !is_library_root(parent, lookup.roots)) {
    candidates.push_back({parent, artist_image_names});
  }
  return first_image(candidates, lookup);
}

}  // namespace

void remember_folder(KnownFolders& folders, const WalkedDirectory& dir) {
  // Creates the entry or reuses it; images keep the order of cover_names, then artist_image_names.
  FolderImages& folder = folders[dir.path.native()];
  folder.canonical = dir.canonical;
  for (const auto& names : {std::span<const std::string_view>(cover_names),
                            std::span<const std::string_view>(artist_image_names)}) {
    for (const std::string_view name : names) {
      const fs::file_type type = dir.listing.type_of(name);
      if (type != fs::file_type::not_found) folder.images.push_back({std::string(name), type});
    }
  }
}

std::unordered_map<std::string, ArtSource> find_art_sources(const Grouping& grouping,
                                                            const LibraryRoots& roots,
                                                            const KnownFolders& folders) {
  const ArtLookup lookup{roots, folders};
  std::unordered_map<std::string, ArtSource> art;
  // Albums are filled first because the artist fallback below reads their entries with at().
  for (const auto& [album_id, album] : grouping.albums) {
    const Candidates candidates[] = {{album.folder, cover_names}};
    art[album_id] = {.folder_image = first_image(candidates, lookup),
                     .embedded_art_song_id = album.embedded_art_song_id};
  }
  for (const auto& [artist_id, album_ids] : grouping.artist_albums) {
    ArtSource entry;
    if (std::optional<fs::path> image = find_artist_image(album_ids, grouping, lookup)) {
      entry.folder_image = std::move(image);
    } else {
      // Goes in set order: the album with the smallest id that has any source is copied whole,
      // folder image and embedded song alike.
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
