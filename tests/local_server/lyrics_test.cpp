// Lyrics: LRC line parsing, and both routes over loopback HTTP reading side files from disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/json.hpp"
#include "http/client.hpp"
#include "local_server/local_server.hpp"
#include "local_server/lrc_parser.hpp"
#include "support/fixture_library.hpp"
#include "support/temp_dir.hpp"

namespace {

using common::json;
using local_server::parse_lrc;

TEST(LrcParser, ReadsTheFirstTagOfALine) {
  struct Case {
    std::string line;
    std::optional<std::uint64_t> start;  // nullopt: untimed, the value is the whole trimmed line
    std::string value;
  };
  const Case cases[] = {
      {"[01:02.5] Hello", 62500, "Hello"},
      {"[01:02.05]Hello", 62050, "Hello"},
      {"[01:02.123456] Hello", 62123, "Hello"},
      {"[1:2] Hello", 62000, "Hello"},
      {"[ +1 : 02 . 5 ]  Hello  world ", 62500, "Hello  world"},
      {"[00:75.1] late", 75100, "late"},
      {"[01:02.ab] odd fraction", 62000, "odd fraction"},
      {"[01:02.] empty fraction", 62000, "empty fraction"},
      {"[00:01.00][00:02.00] twice", 1000, "[00:02.00] twice"},
      {"x00:03]after a stray first character", 3000, "after a stray first character"},
      {"[00:12.00]", std::nullopt, "[00:12.00]"},
      {"[01:02:03] two colons", std::nullopt, "[01:02:03] two colons"},
      {"[ar:Somebody]", std::nullopt, "[ar:Somebody]"},
      {"[-1:02] negative", std::nullopt, "[-1:02] negative"},
      {"[+:02] lone sign", std::nullopt, "[+:02] lone sign"},
      {"[:02] no minutes", std::nullopt, "[:02] no minutes"},
      {"[18446744073709551616:00] too big", std::nullopt, "[18446744073709551616:00] too big"},
      {"[0102] no colon", std::nullopt, "[0102] no colon"},
      {"]00:01] closing first", std::nullopt, "]00:01] closing first"},
      {"  plain words  ", std::nullopt, "plain words"},
  };
  for (const Case& c : cases) {
    const local_server::StructuredLyrics lyrics = parse_lrc(c.line);
    ASSERT_EQ(lyrics.lines.size(), 1u) << c.line;
    EXPECT_EQ(lyrics.lines[0].start_ms, c.start) << c.line;
    EXPECT_EQ(lyrics.lines[0].value, c.value) << c.line;
    EXPECT_EQ(lyrics.synced, c.start.has_value()) << c.line;
  }
}

TEST(LrcParser, KeepsFileOrderAndSkipsBlankLines) {
  const auto lyrics = parse_lrc("[00:05.00] second\r\n\r\n   \n\t[00:01.00] first\r\n[00:09.00] last");
  ASSERT_EQ(lyrics.lines.size(), 3u);
  EXPECT_EQ(lyrics.lines[0].start_ms, 5000u);
  EXPECT_EQ(lyrics.lines[1].value, "first");
  EXPECT_EQ(lyrics.lines[2].value, "last");
  EXPECT_TRUE(lyrics.synced);

  EXPECT_FALSE(parse_lrc("[00:01.00] one\nno tag\n[00:02.00] two").synced) << "one untimed line unsyncs all";
  EXPECT_TRUE(parse_lrc("").synced);
  EXPECT_TRUE(parse_lrc("\n \r\n").lines.empty());
}

class LyricsApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path dir = music.path();
    for (const char* name : {"both", "broken", "none", "empty", "folder"}) {
      test_support::write_song(dir / (std::string(name) + ".mp3"), {.title = name});
    }
    test_support::write_text(dir / "both.lrc", "[00:01.50] Timed line\r\nUntimed line\n");
    test_support::write_text(dir / "both.txt", "plain text");
    test_support::write_text(dir / "broken.lrc", "[00:01.00] caf\xe9");
    test_support::write_text(dir / "broken.txt", "valid fallback");
    test_support::write_text(dir / "empty.lrc", "");
    std::filesystem::create_directory(dir / "folder.lrc");
    test_support::write_text(dir / "folder.txt", "beside a folder");
    library = test_support::scan_and_wait(server->library(), dir);
  }

  std::string id(std::string_view title) const { return test_support::song_titled(library, title).id; }
  std::string get(const std::string& target) const {
    return http::get("http://127.0.0.1:" + std::to_string(server->port()) + target, {})->body;
  }
  json structured(const std::string& song_id) const {
    return json::parse(get("/rest/getLyricsBySongId?id=" + song_id))["subsonic-response"]["lyricsList"]["structuredLyrics"];
  }

  test_support::TempDir music;
  std::shared_ptr<local_server::LocalServer> server = *local_server::LocalServer::start("127.0.0.1", 0);
  local_server::Library library;
};

TEST_F(LyricsApiTest, NativeRouteServesTheFirstReadableSideFile) {
  const std::pair<std::string, std::string> cases[] = {
      {"both", R"({"value":"[00:01.50] Timed line\r\nUntimed line\n"})"},
      {"broken", R"({"value":"valid fallback"})"},
      {"folder", R"({"value":"beside a folder"})"},
      {"empty", R"({"value":""})"},
      {"none", R"({"value":null})"},
  };
  for (const auto& [title, body] : cases) EXPECT_EQ(get("/lyrics?id=" + id(title)), body) << title;

  // Side files are read on every request, so one written after the scan is served at once.
  test_support::write_text(music.path() / "none.txt", "added later");
  EXPECT_EQ(get("/lyrics?id=" + id("none")), R"({"value":"added later"})");
}

TEST_F(LyricsApiTest, SideFilesAreNeverFollowedOrWaitedOn) {
  // A symbolic link could point at any file the kiosk's user may read; a FIFO would block the
  // request until someone writes to it.
  test_support::TempDir elsewhere;
  test_support::write_text(elsewhere.path() / "secret", "not lyrics");
  std::filesystem::create_symlink(elsewhere.path() / "secret", music.path() / "none.lrc");
  ASSERT_EQ(::mkfifo((music.path() / "none.txt").c_str(), 0600), 0);
  EXPECT_EQ(get("/lyrics?id=" + id("none")), R"({"value":null})");
  EXPECT_EQ(structured(id("none")), json::array());
}

TEST_F(LyricsApiTest, SubsonicRouteSplitsTheSideFileIntoLines) {
  EXPECT_EQ(get("/rest/getLyricsBySongId?id=" + id("both")),
            R"({"subsonic-response":{"lyricsList":{"structuredLyrics":[{"lang":"","line":[)"
            R"({"start":1500,"value":"Timed line"},{"value":"Untimed line"}],"synced":false}]},)"
            R"("status":"ok","type":"local","version":"1.16.1"}})");
  EXPECT_EQ(structured(id("broken")), json::parse(R"([{"lang":"","line":[{"value":"valid fallback"}],"synced":false}])"));
  EXPECT_EQ(structured(id("empty")), json::parse(R"([{"lang":"","line":[],"synced":true}])"));
  EXPECT_EQ(structured(id("none")), json::array());
}

TEST_F(LyricsApiTest, BothRoutesNeedAKnownSong) {
  for (const std::string route : {"/lyrics", "/rest/getLyricsBySongId"}) {
    EXPECT_EQ(get(route), R"({"error":"missing id"})") << route;
    EXPECT_EQ(get(route + "?id"), R"({"error":"missing id"})") << route;
    EXPECT_EQ(get(route + "?id=0123456789abcdef"), R"({"error":"unknown song"})") << route;
  }
}

}  // namespace
