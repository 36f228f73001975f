#include "local_server/group_ids.hpp"

#include "common/stable_id.hpp"
#include "common/text.hpp"

namespace local_server {

GroupIds::Ids GroupIds::of(const std::string& artist, const std::string& album) {
  auto [found_artist, new_artist] = artists_.try_emplace(artist);
  Artist& entry = found_artist->second;
  if (new_artist) {
    entry.key = common::unicode_lower(artist);
    entry.id = common::stable_id({"artist", entry.key});
  }
  auto [found_album, new_album] = entry.album_ids.try_emplace(album);
  if (new_album) {
    found_album->second = common::stable_id({"album", entry.key, common::unicode_lower(album)});
  }
  return {entry.id, found_album->second};
}

}  // namespace local_server
