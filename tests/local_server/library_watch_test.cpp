// The library follows its folder while the server runs: files added (also in new folders),
// changed or removed show up in the answers without a rescan request.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "http/client.hpp"
#include "local_server/local_server.hpp"
#include "support/fixture_library.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LibraryWatchTest : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  fs::path music = dir.path() / "music";
  std::shared_ptr<local_server::LocalServer> server = *local_server::LocalServer::start("127.0.0.1", 0);

  // The song titles GET /library lists, sorted.
  std::vector<std::string> titles() const {
    const auto reply = http::get("http://127.0.0.1:" + std::to_string(server->port()) + "/library", {});
    if (!reply) return {"(no answer)"};
    const common::json library = common::json::parse(reply->body);
    std::vector<std::string> found;
    for (const auto& song : library["songs"]) found.push_back(song["title"]);
    std::ranges::sort(found);
    return found;
  }

  // The titles once they are the expected ones, or the last seen after 10 s.
  std::vector<std::string> titles_within_10s(const std::vector<std::string>& expected) const {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::vector<std::string> seen = titles();
    while (seen != expected && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
      seen = titles();
    }
    return seen;
  }
};

TEST_F(LibraryWatchTest, ChangesInTheFolderShowWithoutARescanRequest) {
  test_support::write_song(music / "a.flac", {.title = "A"});
  server->set_library_index_file(dir.path() / "data" / "library-index");
  server->watch_library({.quiet = 300ms, .longest = 3s});
  test_support::scan_and_wait(server->library(), music);
  ASSERT_EQ(titles(), std::vector<std::string>{"A"});
  std::this_thread::sleep_for(1s);  // the watcher takes up a new library within its poll interval

  test_support::write_song(music / "new folder" / "b.mp3", {.title = "B"});
  EXPECT_EQ(titles_within_10s({"A", "B"}), (std::vector<std::string>{"A", "B"}));

  // The folder that appeared is watched too, as are folders made in it.
  test_support::write_song(music / "new folder" / "deeper" / "c.ogg", {.title = "C"});
  EXPECT_EQ(titles_within_10s({"A", "B", "C"}), (std::vector<std::string>{"A", "B", "C"}));

  test_support::write_song(music / "a.flac", {.title = "A2"});
  fs::remove_all(music / "new folder" / "b.mp3");
  EXPECT_EQ(titles_within_10s({"A2", "C"}), (std::vector<std::string>{"A2", "C"}));
}

// Reading tags must not look like writing: a file opened for writing and closed again is reported
// as written, and every scan would then start another one.
TEST_F(LibraryWatchTest, AScanReadingTagsStartsNoOtherScan) {
  for (const char* name : {"a.flac", "b.mp3", "c.ogg"}) test_support::write_song(music / name, {.title = name});
  server->watch_library({.quiet = 300ms, .longest = 3s});
  test_support::scan_and_wait(server->library(), music);
  std::this_thread::sleep_for(1s);  // the watcher takes up the new library

  test_support::scan_and_wait(server->library(), music);  // no index: every file is read again
  const auto generation = [&] {
    const std::lock_guard lock(server->library()->library_mutex);
    return server->library()->library.generation;
  };
  const std::uint64_t after_scan = generation();
  std::this_thread::sleep_for(2s);  // well past the quiet time and a poll
  EXPECT_EQ(generation(), after_scan);
  EXPECT_FALSE(server->library()->scanning);
}

}  // namespace
