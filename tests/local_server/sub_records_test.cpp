// Prepared Subsonic records joined with their per-request values give exactly the text of the
// JSON form.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "local_server/browse.hpp"
#include "local_server/sub_records.hpp"

namespace {

using local_server::LocalAlbum;
using local_server::LocalArtist;
using local_server::LocalSong;
using local_server::ReplayGain;

// Texts that JSON must escape or repair, ones at the edges of plain ASCII, and ones that look like
// the markers the records are made with.
const char* const awkward[] = {"plain", "quote \" and \\ backslash", "\x01 control", "-0.125",
                               "\"starred\":-0.125", "\"replayGain\":-0.0625,", "Ünïcødé ✓", "",
                               " ~tilde and space", "\x7f delete", "broken \xC3 UTF-8 \xff"};

// Loudness values as the songs' records write them at answer time: none, some, all, and numbers
// whose text takes care (whole, tiny, negative zero, long, not finite).
const ReplayGain gains[] = {
    {},
    {.track_gain = -8.0F, .track_peak = 0.25F},
    {.album_gain = 1e-5F},
    {.track_gain = 51.234567F, .album_gain = -0.0F, .track_peak = 0.0708F, .album_peak = 1.0F},
    {.track_gain = 0.0001F, .album_peak = std::numeric_limits<float>::infinity()},
};

TEST(SubRecords, JoinedRecordsEqualTheJsonForm) {
  for (const char* text : awkward) {
    SCOPED_TRACE(text);
    const LocalSong song{.id = "s1", .title = text, .artist = text, .artist_id = "a1",
                         .album = text, .album_id = "b1", .duration = 3,
                         .track = std::nullopt, .year = -5, .genre = text, .suffix = "mp3"};
    const LocalAlbum album{.id = "b1", .name = text, .artist = text, .artist_id = "a1",
                           .song_count = 2, .duration = 7, .year = std::nullopt, .genre = text};
    const LocalArtist artist{.id = "a1", .name = text, .album_count = 1, .song_count = 2};
    for (const bool starred : {false, true}) {
      std::string out;
      // The record keeps none of the values it was prepared with: it takes the song's current ones.
      LocalSong prepared = song;
      prepared.replay_gain = gains[3];
      local_server::TextPool texts;
      const auto record = local_server::sub_song_record(prepared, texts);
      for (const ReplayGain& gain : gains) {
        out.clear();
        local_server::append_song(out, record, gain, starred);
        LocalSong measured = song;
        measured.replay_gain = gain;
        EXPECT_EQ(out, common::to_compact(local_server::to_sub_song(measured, starred)));
      }
      out.clear();
      local_server::append_artist(out, local_server::sub_artist_record(artist, texts), starred);
      EXPECT_EQ(out, common::to_compact(local_server::to_sub_artist(artist, starred)));
      for (const char* created : {"", "2026-08-13T00:00:01Z"}) {
        out.clear();
        local_server::append_album(out, local_server::sub_album_record(album, texts), created, starred);
        EXPECT_EQ(out, common::to_compact(local_server::to_sub_album(album, created, starred)));
      }
      out.clear();
      local_server::append_album(out, local_server::sub_album_record(album, texts), "", starred, "[1,2]");
      common::json with_songs = local_server::to_sub_album(album, "", starred);
      with_songs["song"] = common::json::array({1, 2});
      EXPECT_EQ(out, common::to_compact(with_songs));
    }
  }
}

TEST(SubRecords, SongsOfOneAlbumShareTheirAlbumsMembers) {
  const LocalSong first{.id = "s1", .title = "One", .artist = "A", .artist_id = "a1", .album = "B",
                        .album_id = "b1", .duration = 3, .suffix = "mp3"};
  LocalSong second = first;
  second.id = "s2";
  second.title = "Two";
  LocalSong elsewhere = first;
  elsewhere.album = "C";
  elsewhere.album_id = "c1";
  local_server::TextPool heads;
  const auto first_record = local_server::sub_song_record(first, heads);
  EXPECT_EQ(first_record.head.data(), local_server::sub_song_record(second, heads).head.data());
  EXPECT_NE(first_record.head, local_server::sub_song_record(elsewhere, heads).head);
}

}  // namespace
