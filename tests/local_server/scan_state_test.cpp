// What readers see of the library before, during and after a scan, and one scan at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/files.hpp"
#include "common/json.hpp"
#include "http/client.hpp"
#include "local_server/library.hpp"
#include "local_server/local_server.hpp"
#include "support/fixture_library.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using local_server::Library;
using local_server::LibraryState;

// Copies the library under library_mutex, so the test gets one consistent version while a scan may
// replace it.
Library snapshot(const LibraryState& state) {
  const std::lock_guard lock(state.library_mutex);
  return state.library;
}

// A probe that takes a while holds a scan in its video pass.
fs::path slow_probe(const fs::path& dir, int seconds) {
  // The script prints nothing and exits after the sleep.
  const fs::path probe = dir / "slow-probe";
  test_support::write_text(probe, "#!/bin/sh\nsleep " + std::to_string(seconds) + "\n");
  // owner_all makes the script executable for the test's user.
  fs::permissions(probe, fs::perms::owner_all);
  return probe;
}

TEST(ScanState, MissingFolderFailsWithEmptyLists) {
  test_support::TempDir dir;
  test_support::write_song(dir.path() / "music" / "song.flac", {.title = "Song"});
  test_support::write_text(dir.path() / "file.txt", "not a folder");
  auto state = std::make_shared<LibraryState>();
  const std::string music = (dir.path() / "music").string();

  // A missing path, a regular file and an empty string must all fail the same way.
  for (const std::string& folder :
       {(dir.path() / "missing").string(), (dir.path() / "file.txt").string(), std::string()}) {
    SCOPED_TRACE(folder);
    // A good scan comes first each time, so each failure is seen to clear a filled library and its
    // path index.
    ASSERT_EQ(test_support::scan_and_wait(state, music).songs.size(), 1u);
    test_support::scan_and_wait(state, folder);
    // The root repeats the folder given, even when that is empty.
    EXPECT_EQ(
        local_server::library_json(*state),
        R"({"scanning":false,"root":")" + folder +
            R"(","error":"Folder not found","songs":[],"albums":[],"artists":[],"videos":[]})");
    EXPECT_FALSE(state->scanning);
    const std::lock_guard lock(state->paths_mutex);
    EXPECT_TRUE(state->paths.empty());
  }
  // A later good scan clears the error again.
  const Library again = test_support::scan_and_wait(state, music);
  EXPECT_EQ(again.error, std::nullopt);
  EXPECT_EQ(again.songs.size(), 1u);
}

TEST(ScanState, ReadersSeeAnEmptyScanningLibraryAndASecondScanIsRefused) {
  test_support::TempDir dir;
  const fs::path music = dir.path() / "music";
  test_support::write_song(music / "song.flac", {.title = "Song"});
  test_support::write_video(music / "Band - Clip.mkv", test_support::VideoAudio::ac3);
  test_support::ScopedEnv env;
  // The one-second probe holds the scan in its video pass long enough to observe it.
  env.set("JIVELANTERN_FFPROBE", slow_probe(dir.path(), 1).string());
  auto state = std::make_shared<LibraryState>();
  state->video_cache_dir = dir.path() / "cache";

  // start_scan returns as soon as the scan is running.
  ASSERT_TRUE(local_server::start_scan(state, music.string()));
  EXPECT_TRUE(state->scanning);
  // While scanning, readers see the root and empty lists, with no error.
  EXPECT_EQ(local_server::library_json(*state),
            R"({"scanning":true,"root":")" + music.string() +
                R"(","error":null,"songs":[],"albums":[],"artists":[],"videos":[]})");
  // Refused while the first scan runs, even for another folder.
  EXPECT_FALSE(local_server::start_scan(state, dir.path().string()));

  // Songs can be served while the scan is still busy with the video.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool song_served = false;
  // Polls every 10 ms for up to 10 seconds until the song's path is in the index.
  while (!song_served && std::chrono::steady_clock::now() < deadline) {
    {
      const std::lock_guard lock(state->paths_mutex);
      song_served = state->paths.size() == 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(song_served);
  // The library still reports scanning while the probe sleeps.
  EXPECT_TRUE(snapshot(*state).scanning);

  // wait_for_scan blocks until the scan ends.
  local_server::wait_for_scan(*state);
  const Library library = snapshot(*state);
  EXPECT_FALSE(library.scanning);
  EXPECT_FALSE(state->scanning);
  EXPECT_EQ(library.root, music.string());
  EXPECT_EQ(library.songs.size(), 1u);
  EXPECT_EQ(library.videos.size(), 1u);
}

TEST(ScanState, TheLibraryKeepsServingDuringARescanAndSwitchesAtItsEnd) {
  test_support::TempDir dir;
  const fs::path music = dir.path() / "music";
  test_support::write_song(music / "song.flac", {.title = "Song", .artist = "A", .album = "B"});
  test_support::write_song(music / "gone.flac", {.title = "Gone", .artist = "A", .album = "B"});
  test_support::write_text(music / "song.lrc", "[00:01.00]words");
  test_support::write_image(music / "cover.jpg");
  test_support::write_video(music / "Band - Clip.mkv", test_support::VideoAudio::ac3);
  test_support::ScopedEnv env;
  // A two-second probe keeps the rescan busy through all the requests below.
  env.set("JIVELANTERN_FFPROBE", slow_probe(dir.path(), 2).string());
  auto server = *local_server::LocalServer::start("127.0.0.1", 0);
  server->set_video_cache_dir(dir.path() / "cache");
  const auto get = [&](const std::string& target) {
    auto reply = http::get("http://127.0.0.1:" + std::to_string(server->port()) + target, {});
    EXPECT_TRUE(reply.has_value()) << target;
    // A failed request yields an empty reply after the failed expectation, so later checks fail
    // instead of throwing.
    return reply.value_or(http::ClientReply{});
  };
  const Library before = test_support::scan_and_wait(server->library(), music);
  const std::string song = test_support::song_titled(before, "Song").id;
  const std::string gone = test_support::song_titled(before, "Gone").id;
  // Both songs share artist A and album B, so there is one album and one artist.
  const std::string album = before.albums.at(0).id;
  const std::string artist = before.artists.at(0).id;
  const auto ids = [&] { return common::json::parse(get("/library/ids").body); };
  const common::json all_ids = {{"songs", {before.songs.at(0).id, before.songs.at(1).id}},
                                {"albums", {album}},
                                {"artists", {artist}}};
  EXPECT_EQ(ids(), all_ids);
  const std::string song_bytes = *common::read_file(music / "song.flac");
  // The file is removed before the rescan, which must drop it only once it ends.
  fs::remove(music / "gone.flac");

  ASSERT_TRUE(local_server::start_scan(server->library(), music.string()));
  // /library already shows the rescan's empty scanning view.
  EXPECT_EQ(get("/library").body,
            R"({"scanning":true,"root":")" + music.string() +
                R"(","error":null,"songs":[],"albums":[],"artists":[],"videos":[]})");
  // Meanwhile the old index still streams the song, lists the removed song in its album, and
  // serves lyrics and art.
  EXPECT_EQ(get("/rest/stream?id=" + song).body, song_bytes);
  EXPECT_NE(get("/rest/getAlbum?id=" + album).body.find(gone), std::string::npos);
  EXPECT_NE(get("/lyrics?id=" + song).body.find("words"), std::string::npos);
  EXPECT_EQ(get("/art?id=" + album).status, 200u);
  EXPECT_EQ(ids(), all_ids) << "the ids are those that still answer";
  EXPECT_TRUE(snapshot(*server->library()).scanning) << "the probe let the rescan end too early";

  local_server::wait_for_scan(*server->library());
  // After the switch the kept song streams the same bytes, and the removed one is gone from its
  // album and from the path index.
  EXPECT_EQ(get("/rest/stream?id=" + song).body, song_bytes);
  EXPECT_EQ(get("/rest/getAlbum?id=" + album).body.find(gone), std::string::npos);
  EXPECT_EQ(test_support::served_path(*server->library(), gone), std::nullopt);
  EXPECT_EQ(get("/art?id=" + album).status, 200u);
  // The kept song, album and artist keep their ids across the rescan.
  EXPECT_EQ(ids(), (common::json{{"songs", {song}}, {"albums", {album}}, {"artists", {artist}}}));
}

// A large library's answer is sent in pieces; over HTTP it is the same text, byte for byte,
// across every boundary between pieces.
TEST(ScanState, TheLibraryAnswerIsTheSameTextWhenSentInPieces) {
  auto server = *local_server::LocalServer::start("127.0.0.1", 0);
  {
    LibraryState& state = *server->library();
    const std::lock_guard lock(state.library_mutex);
    // 12000 songs with long titles holding a quote and an é, so escaped text falls across piece
    // boundaries.
    for (int i = 0; i < 12000; ++i) {
      const std::string n = std::to_string(i);
      state.library.songs.push_back({.id = "s" + n, .title = "Title \"é\" " + n + std::string(150, 'x'),
                                     .artist = "A", .artist_id = "a", .album = "B", .album_id = "b", .suffix = "flac"});
    }
  }
  local_server::LibraryJsonWriter writer(*server->library());
  // A first piece and then a second non-empty one show that the answer spans several pieces.
  ASSERT_TRUE(writer.next().has_value());
  ASSERT_NE(writer.next().value_or(""), "") << "the fixture must span several pieces";
  const auto reply = http::get("http://127.0.0.1:" + std::to_string(server->port()) + "/library",
                               {.max_body = 64 << 20});
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 200);
  // EXPECT_TRUE prints only the expression on failure, not the two long texts.
  EXPECT_TRUE(reply->body == local_server::library_json(*server->library()));
  // The body parses as JSON and holds every song.
  EXPECT_EQ(common::json::parse(reply->body)["songs"].size(), 12000u);
}

}  // namespace
