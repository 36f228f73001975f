// Finds where each album's and artist's cover comes from: an image file in its folder (kept only
// when it lies inside the library) or a song with an embedded picture.
#pragma once
#include <filesystem>
#include <string>
#include <unordered_map>

#include "local_server/album_grouping.hpp"
#include "local_server/library.hpp"

namespace local_server {

struct LibraryRoots {
  std::filesystem::path folder;     // the scanned folder as walked, without a trailing separator
  std::filesystem::path canonical;  // its canonical path (the folder itself when that fails)
};

// Art entries for every album and artist of grouping, keyed by album or artist id.
std::unordered_map<std::string, ArtSource> find_art_sources(const Grouping& grouping,
                                                            const LibraryRoots& roots);

}  // namespace local_server
