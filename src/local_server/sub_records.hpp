// The Subsonic JSON of songs, albums and artists prepared once per library generation, so that
// answers join pieces of text instead of building JSON trees per request. A record is the
// compact text the JSON form gives (keys in byte order) with its per-request values left out:
// whether it is starred, for albums the "created" date and the song list of getAlbum, and for
// songs their loudness values, which the loudness job fills in while the library serves.
// Record texts live in a pool; a song's record begins with the members its album's songs share
// (album, artist, their ids and the cover), kept there once, and goes on with its own.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "local_server/library.hpp"
#include "local_server/text_pool.hpp"

namespace local_server {

struct SubRecord {
  std::string_view head;          // songs: the members shared with their album's songs
  std::string_view text;          // after head, without the values below
  std::uint32_t created_at = 0;   // albums: where the "created" value goes
  std::uint32_t song_list_at = 0;  // albums: where "song":[...], goes in getAlbum
  std::uint32_t starred_at = 0;   // where the "starred" value goes
  std::uint32_t gain_at = 0;      // songs: where "replayGain":{...}, goes when known
};

// The record's texts are copied into texts; the record points into it.
SubRecord sub_song_record(const LocalSong& song, TextPool& texts);
SubRecord sub_album_record(const LocalAlbum& album, TextPool& texts);
SubRecord sub_artist_record(const LocalArtist& artist, TextPool& texts);

// Appends the record with its values. created is plain text without quotes or escapes (an
// ISO date or ""); songs, when given, is the JSON array of the album's songs.
void append_song(std::string& out, const SubRecord& song, const ReplayGain& gain, bool starred);
void append_artist(std::string& out, const SubRecord& artist, bool starred);
void append_album(std::string& out, const SubRecord& album, std::string_view created,
                  bool starred, std::string_view songs = {});

// Appends a JSON array with one element per item, each written by append_one(out, item).
template <typename Items, typename AppendOne>
void append_array(std::string& out, const Items& items, AppendOne append_one) {
  out.push_back('[');
  bool first = true;
  for (const auto& item : items) {
    if (!first) out.push_back(',');
    first = false;
    append_one(out, item);
  }
  out.push_back(']');
}

}  // namespace local_server
