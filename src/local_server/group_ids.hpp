// The artist and album ids of one scan's songs. The songs of an album share its artist and album
// texts, so each distinct text is lower-cased and hashed once rather than once per song.
#pragma once
#include <string>
#include <unordered_map>

namespace local_server {

class GroupIds {
 public:
  struct Ids {
    const std::string& artist_id;
    const std::string& album_id;
  };

  // The ids of a song with these artist and album texts; valid while this object lives.
  Ids of(const std::string& artist, const std::string& album);

 private:
  struct Artist {
    std::string key;  // the lower-cased text
    std::string id;
    std::unordered_map<std::string, std::string> album_ids;  // by album text as spelled
  };
  std::unordered_map<std::string, Artist> artists_;  // by artist text as spelled
};

}  // namespace local_server
