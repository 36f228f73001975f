// The loudness job over a real scan: ffmpeg's measurement of a generated tone, results reused
// across restarts from the cache file, files ffmpeg cannot measure skipped for good, results
// reaching the answers of a serving library without rebuilding it, and the parsing of ffmpeg's
// summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <thread>
#include <sys/stat.h>

#include "common/child_process.hpp"
#include "common/files.hpp"
#include "common/json.hpp"
#include "http/client.hpp"
#include "local_server/library.hpp"
#include "local_server/library_watch.hpp"
#include "local_server/local_server.hpp"
#include "local_server/loudness_measure.hpp"
#include "support/fixture_library.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using common::json;
using local_server::LibraryState;
using local_server::LoudnessProgress;
using local_server::ReplayGain;

// A stereo 997 Hz sine with peaks at -23 dBFS: -23 LUFS by the definition of the scale (its
// K-weighting and channel sum cancel), so a gain of +5 dB toward -18 LUFS.
void write_tone(const fs::path& path) {
  const auto made = common::run_child(
      {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
       "aevalsrc=0.0707946*sin(2*PI*997*t)|0.0707946*sin(2*PI*997*t):s=48000:d=5", "-c:a", "flac",
       path.native()},
      std::chrono::seconds(60));
  ASSERT_TRUE(made && made->exit_status == 0);
}

// A file TagLib reads as FLAC whose audio frames are noise bytes ffmpeg cannot decode.
void write_broken(const fs::path& path) {
  test_support::write_song(path, {.title = "Broken"});
  std::string bytes = *common::read_file(path);
  for (std::size_t i = bytes.size() / 2; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  bytes.resize(bytes.size() / 2 + 64);
  test_support::write_text(path, bytes);
}

class LoudnessJobTest : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  fs::path music = dir.path() / "music";
  fs::path cache = dir.path() / "data" / "loudness-cache.json";
  fs::path calls = dir.path() / "ffmpeg-calls";
  test_support::ScopedEnv env;

  void SetUp() override {
    fs::create_directories(cache.parent_path());
    fs::create_directories(music);
    // Counts every ffmpeg run of the job, then does what ffmpeg does.
    const fs::path wrapper = dir.path() / "ffmpeg";
    test_support::write_text(wrapper, "#!/bin/sh\necho run >> '" + calls.string() + "'\nexec ffmpeg \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    env.set("JIVELANTERN_FFMPEG", wrapper.string());
    write_tone(music / "tone.flac");
    test_support::write_song(music / "tagged.flac",
                             {.title = "Tagged", .fields = {{"REPLAYGAIN_TRACK_GAIN", "-8.00 dB"}}});
    write_broken(music / "broken.flac");
  }

  // A fresh start: scans with the cache, waits for the job; the gains by song title.
  std::map<std::string, ReplayGain> run(LoudnessProgress& progress) {
    const auto state = std::make_shared<LibraryState>();
    state->scan_config.loudness_cache_file = cache;
    test_support::scan_and_wait(state, music);
    progress = state->loudness_job.wait();
    std::map<std::string, ReplayGain> gains;
    const std::lock_guard lock(state->library_mutex);
    for (const auto& song : state->library.songs) gains[song.title] = song.replay_gain;
    return gains;
  }

  local_server::LoudnessSettings settings() const {
    return {.ffmpeg = (dir.path() / "ffmpeg").string(), .cache_file = cache};
  }

  std::size_t ffmpeg_runs() const {
    std::ifstream log(calls);
    std::size_t lines = 0;
    for (std::string line; std::getline(log, line);) ++lines;
    return lines;
  }
};

TEST_F(LoudnessJobTest, MeasuresUntaggedSongsOnceAndReusesTheFiguresAfterARestart) {
  LoudnessProgress progress;
  const auto first = run(progress);
  EXPECT_EQ(progress.measured, 1u);
  EXPECT_EQ(progress.failed, 1u);
  EXPECT_EQ(ffmpeg_runs(), 2u);  // the tagged song is not measured
  const ReplayGain& tone = first.at("tone");
  ASSERT_TRUE(tone.track_gain && tone.track_peak);
  EXPECT_NEAR(*tone.track_gain, 5.0, 0.5);
  EXPECT_NEAR(*tone.track_peak, 0.0708, 0.01);
  EXPECT_FALSE(tone.album_gain);
  EXPECT_EQ(first.at("Tagged").track_gain, -8.0F);
  EXPECT_FALSE(first.at("Broken").known());

  // After a restart: from the cache, the broken file not tried again.
  const auto second = run(progress);
  EXPECT_EQ(progress.measured, 0u);
  EXPECT_EQ(progress.cached, 1u);
  EXPECT_EQ(progress.failed, 1u);
  EXPECT_EQ(ffmpeg_runs(), 2u);
  EXPECT_EQ(second.at("tone"), tone);

  // A changed file is measured again.
  const auto later = fs::last_write_time(music / "tone.flac") + std::chrono::seconds(5);
  fs::last_write_time(music / "tone.flac", later);
  run(progress);
  EXPECT_EQ(progress.measured, 1u);
  EXPECT_EQ(ffmpeg_runs(), 3u);
}

TEST_F(LoudnessJobTest, ADamagedCacheMeansMeasuringAgain) {
  test_support::write_text(cache, "{\"layout\":1,\"files\":{\"x\":[1]}}");
  LoudnessProgress progress;
  EXPECT_TRUE(run(progress).at("tone").track_gain.has_value());
  EXPECT_EQ(progress.measured, 1u);
}

// A batch of results changes the songs in place: the answers carry the gains at once, while the
// browse index and the folder watch go on with the library they have (a new library generation
// would rebuild the one and walk the music folder again for the other, every batch).
TEST_F(LoudnessJobTest, ResultsReachTheAnswersWithoutANewLibrary) {
  const auto server = *local_server::LocalServer::start("127.0.0.1", 0);
  LibraryState& state = *server->library();
  const local_server::LibraryWatcher watcher(server->library(), {});
  test_support::scan_and_wait(server->library(), music);  // no cache file yet: nothing measured
  const auto rest = [&](const std::string& target) {
    const auto reply = http::get("http://127.0.0.1:" + std::to_string(server->port()) + "/rest/" + target, {});
    return json::parse(reply.value().body)["subsonic-response"];
  };
  const auto served_index = [&] {
    const std::lock_guard lock(server->browse_index().mutex);
    return server->browse_index().index;
  };
  const json before = rest("search3?query=tone")["searchResult3"]["song"];
  ASSERT_EQ(before.size(), 1u);
  ASSERT_FALSE(before[0].contains("replayGain"));
  const auto index = served_index();
  for (int i = 0; i < 50 && watcher.tree_walks() == 0; ++i) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(watcher.tree_walks(), 1u);

  auto [songs, generation] = local_server::songs_without_gain(state);
  state.loudness_job.restart(state, settings(), std::move(songs), generation);
  EXPECT_EQ(state.loudness_job.wait().measured, 1u);

  const json found = rest("search3?query=tone")["searchResult3"]["song"];
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0]["replayGain"]["trackGain"].get<double>(), 5.0, 0.5);
  const std::string id = found[0]["id"];
  EXPECT_EQ(rest("getSong?id=" + id)["song"]["replayGain"], found[0]["replayGain"]);
  const json album = rest("getAlbum?id=" + found[0]["albumId"].get<std::string>())["album"]["song"];
  const auto in_album = std::ranges::find_if(album, [&](const json& song) { return song["id"] == id; });
  ASSERT_NE(in_album, album.end());
  EXPECT_EQ((*in_album)["replayGain"], found[0]["replayGain"]);
  json without_gain = found;
  without_gain[0].erase("replayGain");
  EXPECT_EQ(without_gain, before);

  EXPECT_TRUE(served_index() == index) << "a new browse index was built";
  std::this_thread::sleep_for(1s);  // several of the watcher's polls
  EXPECT_EQ(watcher.tree_walks(), 1u);
}

TEST(LoudnessSummary, ReadsTheLastSummary) {
  const std::string log =
      "[Parsed_ebur128_0 @ 0x1] Summary:\n\n  Integrated loudness:\n    I:         -32.2 LUFS\n"
      "    Threshold: -42.2 LUFS\n\n  Loudness range:\n    LRA:        20.0 LU\n\n"
      "  True peak:\n    Peak:      -28.5 dBFS\n";
  const auto loudness = local_server::parse_ebur128_summary(log);
  ASSERT_TRUE(loudness.has_value());
  EXPECT_DOUBLE_EQ(loudness->integrated_lufs, -32.2);
  EXPECT_DOUBLE_EQ(loudness->true_peak_dbfs, -28.5);
  EXPECT_FLOAT_EQ(local_server::gain_of(*loudness), 14.2F);
  EXPECT_NEAR(local_server::peak_of(*loudness), 0.0376, 0.0001);

  for (const char* unusable : {
           "no summary at all",
           "Summary:\n  Integrated loudness:\n    I:         -70.0 LUFS\n  True peak:\n    Peak: -inf dBFS\n",
           "Summary:\n  Integrated loudness:\n    I:         -20.0 LUFS\n  True peak:\n    Peak:       -inf dBFS\n",
           "Summary:\n  Integrated loudness:\n    I:   nan LUFS\n  True peak:\n    Peak: -1.0 dBFS\n",
       }) {
    EXPECT_FALSE(local_server::parse_ebur128_summary(unusable).has_value()) << unusable;
  }
}

}  // namespace
