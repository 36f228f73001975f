// Finds where each album's and artist's cover comes from: an image file in its folder (kept only
// when it lies inside the library) or a song with an embedded picture.
#pragma once
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "local_server/album_grouping.hpp"
#include "local_server/directory_walk.hpp"
#include "local_server/library.hpp"

namespace local_server {

struct LibraryRoots {
  std::filesystem::path folder;     // the scanned folder as walked, without a trailing separator
  std::filesystem::path canonical;  // its canonical path (the folder itself when that fails)
};

// The cover and artist image names a walked folder lists, so that looking for art needs no
// system call for folders the walk has seen.
struct FolderImages {
  std::filesystem::path canonical;
  std::vector<DirectoryEntry> images;
};
using KnownFolders = std::unordered_map<std::string, FolderImages>;  // by walked path

void remember_folder(KnownFolders& folders, const WalkedDirectory& dir);

// Art entries for every album and artist of grouping, keyed by album or artist id.
std::unordered_map<std::string, ArtSource> find_art_sources(const Grouping& grouping,
                                                            const LibraryRoots& roots,
                                                            const KnownFolders& folders);

}  // namespace local_server
