// Prepared Subsonic records joined with their per-request values give exactly the text of the
// JSON form.
#include <gtest/gtest.h>

#include <string>

#include "local_server/browse.hpp"
#include "local_server/sub_records.hpp"

namespace {

using local_server::LocalAlbum;
using local_server::LocalArtist;
using local_server::LocalSong;

// Texts that JSON must escape, and one that looks like the markers the records are made with.
const char* const awkward[] = {"plain", "quote \" and \\ backslash", "\x01 control", "-0.125",
                               "\"starred\":-0.125", "Ünïcødé ✓", ""};

TEST(SubRecords, JoinedRecordsEqualTheJsonForm) {
  for (const char* text : awkward) {
    SCOPED_TRACE(text);
    const LocalSong song{.id = "s1", .title = text, .artist = text, .artist_id = "a1",
                         .album = text, .album_id = "b1", .cover_art = "b1", .duration = 3,
                         .track = std::nullopt, .year = -5, .genre = text, .suffix = "mp3"};
    const LocalAlbum album{.id = "b1", .name = text, .artist = text, .artist_id = "a1",
                           .song_count = 2, .duration = 7, .year = std::nullopt, .genre = text};
    const LocalArtist artist{.id = "a1", .name = text, .album_count = 1, .song_count = 2};
    for (const bool starred : {false, true}) {
      std::string out;
      local_server::append_record(out, local_server::sub_song_record(song), starred);
      EXPECT_EQ(out, common::to_compact(local_server::to_sub_song(song, starred)));
      out.clear();
      local_server::append_record(out, local_server::sub_artist_record(artist), starred);
      EXPECT_EQ(out, common::to_compact(local_server::to_sub_artist(artist, starred)));
      for (const char* created : {"", "2026-08-13T00:00:01Z"}) {
        out.clear();
        local_server::append_album(out, local_server::sub_album_record(album), created, starred);
        EXPECT_EQ(out, common::to_compact(local_server::to_sub_album(album, created, starred)));
      }
      out.clear();
      local_server::append_album(out, local_server::sub_album_record(album), "", starred, "[1,2]");
      common::json with_songs = local_server::to_sub_album(album, "", starred);
      with_songs["song"] = common::json::array({1, 2});
      EXPECT_EQ(out, common::to_compact(with_songs));
    }
  }
}

}  // namespace
