/*
 * Interns artist and album texts by their exact spelling, computing each lower-cased key and
 * stable id only the first time a spelling is seen.
 */
#include "local_server/group_ids.hpp"

#include "common/stable_id.hpp"
#include "common/text.hpp"

namespace local_server {

GroupIds::Ids GroupIds::of(const std::string& artist, const std::string& album) {
  auto [found_artist, new_artist] = artists_.try_emplace(artist);
  Artist& entry = found_artist->second;
  if (new_artist) {
    entry.key = common::unicode_lower(artist);
    entry.text = artist;
    entry.id = common::stable_id({"artist", entry.key});
  }
  auto [found_album, new_album] = entry.albums.try_emplace(album);
  Album& album_entry = found_album->second;
  if (new_album) {
    album_entry.text = album;
    // Ids depend only on lower-cased texts, so "ABBA" and "Abba" get separate entries but one id;
    // an album's id also folds in its artist's key.
    album_entry.id = common::stable_id({"album", entry.key, common::unicode_lower(album)});
  }
  // References to unordered_map elements survive later insertions, so the returned Ids stay valid
  // as more songs are added.
  return {entry.text, entry.id, album_entry.text, album_entry.id};
}

}  // namespace local_server
