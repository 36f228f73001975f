// The artist and album texts and ids of one scan's songs. The songs of an album share its artist
// and album texts, so each distinct text is lower-cased and hashed once rather than once per song,
// and kept once for all of them.
#pragma once
#include <string>
#include <unordered_map>

#include "local_server/shared_text.hpp"

namespace local_server {

class GroupIds {
 public:
  struct Ids {
    const SharedText& artist;
    const SharedText& artist_id;
    const SharedText& album;
    const SharedText& album_id;
  };

  // The texts and ids of a song with these artist and album texts; valid while this object lives.
  Ids of(const std::string& artist, const std::string& album);

 private:
  struct Album {
    SharedText text;
    SharedText id;
  };
  struct Artist {
    std::string key;  // the lower-cased text
    SharedText text;
    SharedText id;
    std::unordered_map<std::string, Album> albums;  // by album text as spelled
  };
  std::unordered_map<std::string, Artist> artists_;  // by artist text as spelled
};

}  // namespace local_server
