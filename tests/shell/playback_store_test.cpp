/*
 * Tests the playback store only through handle_command, the way the interface reaches it. Each
 * start() builds a new store on the same three files in the fixture's temporary directory and
 * calls begin_session first, so a second start() in one test stands for the next launch and reads
 * what the first wrote. The whole session is kept in one file and a position saved alone in
 * another; load answers the session with that position only while its index and song still match.
 * Whether end_session ran before the next begin_session decides what "recovered" reports.
 */
#include "shell/playback_store.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/files.hpp"
#include "shell/commands.hpp"
#include "support/temp_dir.hpp"

namespace {

using common::json;

// The store as the interface reaches it: through the command bridge.
class PlaybackSessionTest : public ::testing::Test {
 protected:
  // A fixture member, so it outlives every store a test makes; all three paths below sit inside
  // it.
  test_support::TempDir dir;
  std::filesystem::path file = dir.path() / "playback.json";
  std::filesystem::path position_file = dir.path() / "playback-position.json";
  // The tests expect this file to exist after begin_session and to be gone after end_session.
  std::filesystem::path marker = dir.path() / "running";

  // Builds a fresh store on the same files, as a new launch would. begin_session runs before any
  // command because the first test expects the marker to exist by the first load.
  shell::CommandContext start() {
    auto playback = std::make_shared<shell::PlaybackStore>(file, position_file, marker);
    playback->begin_session();
    // Only the playback member is set; the other members of the context keep their defaults.
    return {.playback = playback};
  }

  // Arguments default to an empty object, so commands that take none can be called with just their
  // name.
  static shell::CommandResult call(const shell::CommandContext& context, std::string_view command,
                                   const json& args = json::object()) {
    return shell::handle_command(context, command, args);
  }
};

// Three launches on one set of files: a first run that never ends its session, a run after that
// crash, and a run after a clean quit.
TEST_F(PlaybackSessionTest, ASavedSessionComesBackAndTheMarkerTellsACrashFromACleanQuit) {
  const json session = {{"queue", json::array({{{"id", "s1"}, {"title", "Ünïcode"}}})},
                        {"currentIndex", 0},
                        {"position", 12.5},
                        {"playing", true}};
  {
    const auto first = start();
    // With no saved file the load succeeds with a null session and recovered false. The whole dump
    // is compared, so the key order "session" then "recovered" is part of the answer.
    EXPECT_EQ(call(first, "playback_session_load")->dump(), R"({"session":null,"recovered":false})");
    EXPECT_TRUE(std::filesystem::exists(marker));
    // A successful save answers JSON null, not an empty object.
    EXPECT_EQ(call(first, "playback_session_save", {{"session", session}}), common::ordered_json(nullptr));
    // Killed here: end_session never runs.
  }
  {
    // The marker left by the first run is still there when this store begins its session.
    const auto after_crash = start();
    const auto loaded = call(after_crash, "playback_session_load");
    EXPECT_EQ((*loaded)["session"], session);
    EXPECT_EQ((*loaded)["recovered"], true);
    // Ending the session removes the marker, so the next begin_session finds none.
    after_crash.playback->end_session();
    EXPECT_FALSE(std::filesystem::exists(marker));
  }
  // Same files, no marker left: the session is still loaded but not reported as recovered.
  const auto after_quit = start();
  const auto loaded = call(after_quit, "playback_session_load");
  EXPECT_EQ((*loaded)["session"], session) << "the session is kept; the interface decides what to resume";
  EXPECT_EQ((*loaded)["recovered"], false);
}

// The position saved alone counts while its song is still the current one of the saved session,
// and only until the next whole save.
TEST_F(PlaybackSessionTest, APositionSavedAloneMovesTheCurrentSongOnly) {
  const auto context = start();
  // Index 1 holds "s2", so a position save naming index 1 and "s2" matches this session.
  const json session = {{"queue", json::array({{{"id", "s1"}}, {{"id", "s2"}}})},
                        {"currentIndex", 1},
                        {"position", 3.0},
                        {"playing", true}};
  // The saved session's own position, 3.0, is what load falls back to below.
  ASSERT_TRUE(call(context, "playback_session_save", {{"session", session}}));
  // Issues a fresh load command on every call, so each check goes through the store again.
  const auto loaded_position = [&] { return (*call(context, "playback_session_load"))["session"]["position"]; };

  // Index and song both match, so load answers 42.5 in place of the session's 3.0.
  ASSERT_TRUE(call(context, "playback_position_save", {{"currentIndex", 1}, {"songId", "s2"}, {"position", 42.5}}));
  EXPECT_EQ(loaded_position(), 42.5);
  // The session file still holds exactly the compact text of the saved session, read with a 1 MiB
  // (1 << 20 bytes) cap: the position went only to the position file.
  EXPECT_EQ(common::read_plain_file(file, 1 << 20), common::to_compact(session)) << "the queue is not written again";

  // Each entry misses the saved session in one way: index 0 holds "s1" not "s2", "s1" is not at
  // index 1, and index 7 lies past the two-song queue.
  const json elsewhere[] = {
      {{"currentIndex", 0}, {"songId", "s2"}, {"position", 50}},
      {{"currentIndex", 1}, {"songId", "s1"}, {"position", 50}},
      {{"currentIndex", 7}, {"songId", "s2"}, {"position", 50}},
  };
  for (const json& position : elsewhere) {
    // Each save succeeds and replaces the earlier position, so the 42.5 from before no longer
    // counts either.
    ASSERT_TRUE(call(context, "playback_position_save", position));
    EXPECT_EQ(loaded_position(), 3.0) << position.dump();
  }
  // Empty, truncated, non-object and wrongly typed position files are ignored instead of failing
  // the load.
  for (const std::string text : {"", "{", "[]", R"({"currentIndex":1,"songId":"s2","position":"50"})"}) {
    ASSERT_TRUE(common::write_file_atomically(position_file, text));
    EXPECT_EQ(loaded_position(), 3.0) << text;
  }

  // The position 60 matches the session, but the whole save that follows makes load answer 3.0
  // again.
  ASSERT_TRUE(call(context, "playback_position_save", {{"currentIndex", 1}, {"songId", "s2"}, {"position", 60}}));
  ASSERT_TRUE(call(context, "playback_session_save", {{"session", session}}));
  EXPECT_EQ(loaded_position(), 3.0) << "a whole save replaces the position saved before it";

  // Each argument is checked in turn; a negative index is refused as not unsigned, and a negative
  // or string position as not a number of seconds.
  const std::pair<json, std::string> refused[] = {
      {{{"songId", "s2"}, {"position", 1}}, "missing argument \"currentIndex\""},
      {{{"currentIndex", -1}, {"songId", "s2"}, {"position", 1}}, "\"currentIndex\" must be an unsigned integer"},
      {{{"currentIndex", 1}, {"position", 1}}, "missing argument \"songId\""},
      {{{"currentIndex", 1}, {"songId", "s2"}}, "missing argument \"position\""},
      {{{"currentIndex", 1}, {"songId", "s2"}, {"position", -2}}, "\"position\" must be a number of seconds"},
      {{{"currentIndex", 1}, {"songId", "s2"}, {"position", "2"}}, "\"position\" must be a number of seconds"},
  };
  for (const auto& [args, error] : refused) {
    const auto result = call(context, "playback_position_save", args);
    // A refused command yields an error string instead of a value.
    ASSERT_FALSE(result.has_value()) << args.dump();
    // Only a substring is checked, so the error may carry more text around it.
    EXPECT_NE(result.error().find(error), std::string::npos) << result.error();
  }
}

// Every unreadable file loads as a null session with success rather than an error.
TEST_F(PlaybackSessionTest, AnUnusableFileStartsEmptyWithoutFailing) {
  const std::string unusable[] = {
      "",
      "{\"queue\":[",
      "[1,2,3]",
      "\"text\"",
      "{\"title\":\"\xff\xfe\"}",
      std::string(shell::max_playback_session_bytes + 1, ' ') + "{}",
  };
  const auto context = start();
  for (const auto& text : unusable) {
    // Each case overwrites the same file, so only one shape is on disk at a time.
    ASSERT_TRUE(common::write_file_atomically(file, text));
    const auto loaded = call(context, "playback_session_load");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // Only the first 40 characters are printed, since the oversized case is over the limit.
    EXPECT_EQ((*loaded)["session"], nullptr) << text.substr(0, 40);
  }
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // not a regular file
  // A directory at the file's path is treated like any other unusable file.
  EXPECT_EQ((*call(context, "playback_session_load"))["session"], nullptr);
}

TEST_F(PlaybackSessionTest, ASaveThatIsRefusedKeepsTheOldSession) {
  const auto context = start();
  // An empty queue is a valid session and is what the refused saves must leave in place.
  const json kept = {{"queue", json::array()}};
  ASSERT_TRUE(call(context, "playback_session_save", {{"session", kept}}));
  // Missing, non-object and oversized sessions are refused; a JSON string holding "{}" is still a
  // string, not an object.
  const std::pair<json, std::string> refused[] = {
      {json::object(), "missing argument \"session\""},
      {{{"session", json::array()}}, "\"session\" must be an object"},
      {{{"session", "{}"}}, "\"session\" must be an object"},
      {{{"session", {{"big", std::string(shell::max_playback_session_bytes, 'x')}}}}, "too large"},
  };
  for (const auto& [args, error] : refused) {
    const auto result = call(context, "playback_session_save", args);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find(error), std::string::npos) << result.error();
  }
  // None of the refused saves touched the stored session.
  EXPECT_EQ((*call(context, "playback_session_load"))["session"], kept);

  std::filesystem::remove(file);
  std::filesystem::create_directories(file / "inside");  // the rename over it fails
  // Arguments are valid here; it is the write that fails.
  const auto failed = call(context, "playback_session_save", {{"session", kept}});
  ASSERT_FALSE(failed.has_value());
  // A write failure is reported with this prefix followed by the underlying reason.
  EXPECT_TRUE(failed.error().starts_with("Playback could not be saved: ")) << failed.error();
}

}  // namespace
