// Loudness tags in each form the scanner reads, the songs' "replayGain" in Subsonic answers, and
// the parsing of the tag texts.
#include <gtest/gtest.h>

#include <cmath>

#include "http/client.hpp"
#include "local_server/local_server.hpp"
#include "local_server/replay_gain_tags.hpp"
#include "support/fixture_library.hpp"
#include "support/temp_dir.hpp"

namespace {

using common::json;
using local_server::ReplayGain;
using test_support::write_song;

// One fixture file, the tag fields written into it and the gain the scan must report; an empty
// ReplayGain means no usable field, as for the untagged file and the unparseable "loud".
struct TagCase {
  const char* file;
  std::vector<std::pair<std::string, std::string>> fields;
  ReplayGain expected;
};

TEST(ScanReplayGain, ReadsEveryTagForm) {
  const std::vector<TagCase> cases = {
      {"id3v2.mp3",
       {{"REPLAYGAIN_TRACK_GAIN", "-7.23 dB"},
        {"REPLAYGAIN_ALBUM_GAIN", "-6.50 dB"},
        {"REPLAYGAIN_TRACK_PEAK", "0.988553"},
        {"REPLAYGAIN_ALBUM_PEAK", "1.012"}},
       {-7.23F, -6.5F, 0.988553F, 1.012F}},
      // Descriptions in lower case, as some taggers write them; a "+" sign.
      {"lower.mp3", {{"replaygain_track_gain", "+2.1 dB"}}, {2.1F, {}, {}, {}}},
      {"comment.flac",
       {{"REPLAYGAIN_TRACK_GAIN", "-3.00 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.5"}},
       {-3.0F, {}, 0.5F, {}}},
      {"vorbis.ogg", {{"replaygain_album_gain", "-1.5 dB"}}, {{}, -1.5F, {}, {}}},
      {"itunes.m4a",
       {{"replaygain_track_gain", "-9.10 dB"}, {"replaygain_album_peak", "0.75"}},
       {-9.1F, {}, {}, 0.75F}},
      // Opus: Q7.8 decibels relative to -23 LUFS, 5 dB below the -18 LUFS reference.
      {"r128.opus",
       {{"R128_TRACK_GAIN", "-2048"}, {"R128_ALBUM_GAIN", "256"}},
       {-3.0F, 6.0F, {}, {}}},
      {"untagged.flac", {}, {}},
      {"garbage.mp3", {{"REPLAYGAIN_TRACK_GAIN", "loud"}}, {}},
  };
  test_support::TempDir dir;
  // All files are written before the single scan, so every tag form goes through one walk of the
  // same folder.
  for (const TagCase& c : cases) {
    write_song(dir.path() / c.file, {.title = c.file, .fields = c.fields});
  }
  const local_server::Library library = test_support::scan_folder(dir.path());
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.file);
    // song_titled finds the song by the title written from c.file, so each expectation is matched
    // to its own file.
    const ReplayGain& gain = test_support::song_titled(library, c.file).replay_gain;
    EXPECT_EQ(gain, c.expected);
  }
}

TEST(ScanReplayGain, SubsonicSongsCarryTheGainWhenKnown) {
  test_support::TempDir dir;
  write_song(dir.path() / "a.flac", {.title = "Loud",
                                     .album = "A",
                                     .track = 1,
                                     .fields = {{"REPLAYGAIN_TRACK_GAIN", "-8.00 dB"},
                                                {"REPLAYGAIN_TRACK_PEAK", "0.25"}}});
  write_song(dir.path() / "b.flac", {.title = "Plain", .album = "A", .track = 2});
  // Port 0 lets the system pick a free port, read back through server->port(); the leading * takes
  // the started server as given.
  const auto server = *local_server::LocalServer::start("127.0.0.1", 0);
  test_support::scan_and_wait(server->library(), dir.path());
  // Each call builds a /rest/ URL on that port and returns the subsonic-response object; value()
  // throws if the request failed, which ends the test.
  const auto rest = [&](const std::string& target) {
    const auto reply =
        http::get("http://127.0.0.1:" + std::to_string(server->port()) + "/rest/" + target, {});
    return json::parse(reply.value().body)["subsonic-response"];
  };
  const json albums = rest("getAlbumList2?type=alphabeticalByName")["albumList2"]["album"];
  ASSERT_EQ(albums.size(), 1u);
  // Songs come in track order, so songs[0] is the tagged "Loud" (track 1) and songs[1] is "Plain".
  const json songs = rest("getAlbum?id=" + albums[0]["id"].get<std::string>())["album"]["song"];
  ASSERT_EQ(songs.size(), 2u);
  // Only the tagged fields appear: album gain and album peak are left out rather than written as
  // zero.
  EXPECT_EQ(songs[0]["replayGain"], (json{{"trackGain", -8.0}, {"trackPeak", 0.25}}));
  // A song with no gain lacks the key entirely instead of carrying an empty object.
  EXPECT_FALSE(songs[1].contains("replayGain"));
  const std::string id = songs[0]["id"];
  EXPECT_EQ(rest("getSong?id=" + id)["song"]["replayGain"], songs[0]["replayGain"]);
  // The lower-case query must still find the title "Loud", and only that song.
  const json found = rest("search3?query=loud")["searchResult3"]["song"];
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["replayGain"], songs[0]["replayGain"]);

  // The kiosk's own quick search, in its own key style.
  const auto quick =
      http::get("http://127.0.0.1:" + std::to_string(server->port()) + "/search?q=loud", {});
  EXPECT_EQ(json::parse(quick.value().body)["songs"][0]["replay_gain"], songs[0]["replayGain"]);
}

TEST(ReplayGainText, ParsesTheLeadingNumber) {
  // The leading number is read and anything after it ignored; leading spaces and a "+" are
  // accepted, while no number, "nan" and the overflowing "1e999" give no value.
  const std::vector<std::pair<const char*, std::optional<float>>> gains = {
      {"-7.23 dB", -7.23F}, {" +1.5dB", 1.5F}, {"0", 0.0F},     {"0.98", 0.98F},
      {"dB", {}},           {"", {}},          {"nan", {}},     {"1e999", {}},
  };
  for (const auto& [text, expected] : gains) {
    EXPECT_EQ(local_server::parse_gain_text(text), expected) << text;
  }
  // Worked: "-1280" is -1280 / 256 = -5, plus 5 gives 0; "+512" is 2 + 5 = 7; 32767 is accepted
  // and 32768, one past it, is rejected, as are the fraction "-7.5" and "x".
  const std::vector<std::pair<const char*, std::optional<float>>> r128 = {
      {"0", 5.0F}, {"-1280", 0.0F}, {"+512", 7.0F}, {"32767", 32767 / 256.0F + 5},
      {"32768", {}}, {"-7.5", {}}, {"x", {}},
  };
  for (const auto& [text, expected] : r128) {
    EXPECT_EQ(local_server::parse_r128_gain(text), expected) << text;
  }
}

}  // namespace
