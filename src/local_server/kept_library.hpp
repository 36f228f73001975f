// The library a scan made (songs in their final order with their ids, albums, artists, art
// sources and the files it serves), kept in the library index so that a restart whose walk finds
// the very same files installs it as it is instead of making it again song by song.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "local_server/library.hpp"

namespace local_server {

using ArtById = std::unordered_map<std::string, ArtSource>;         // album/artist id -> art source
using PathsById = std::unordered_map<std::string, std::string>;  // song id -> file to serve

// What a scan installs at once.
struct LibraryLists {
  std::vector<LocalSong> songs;
  std::vector<LocalAlbum> albums;
  std::vector<LocalArtist> artists;
  std::vector<LocalVideo> videos;
  ArtById art;
};

struct KeptLibrary {
  LibraryLists lists;  // without videos: a library with videos is not kept
  PathsById paths;
};

// Appends the library's songs, albums and artists (not its videos) with their art and the files
// they serve to bytes, with the room it takes reserved first; paths must hold every song's id.
void append_kept_library(std::string& bytes, const Library& library, const ArtById& art,
                         const PathsById& paths);
// Nothing when bytes are not such a library.
std::optional<KeptLibrary> decode_kept_library(std::string_view bytes);

}  // namespace local_server
