// File streaming over real loopback HTTP: whole files, single byte ranges, content types and
// the failures of unknown ids and vanished files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/files.hpp"
#include "http/client.hpp"
#include "local_server/local_server.hpp"
#include "local_server/stream.hpp"
#include "support/fixture_library.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

class StreamTest : public ::testing::Test {
 protected:
  std::shared_ptr<local_server::LocalServer> server = *local_server::LocalServer::start("127.0.0.1", 0);
  test_support::TempDir dir;
  fs::path music = dir.path() / "music";

  local_server::Library scan() { return test_support::scan_and_wait(server->library(), music); }

  // Extra request headers such as Range are passed through. A transport failure is logged with its
  // error, and a default reply is returned so later checks fail instead of crashing.
  http::ClientReply get(const std::string& target, std::vector<http::Header> headers = {}) const {
    const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + target;
    auto reply = http::get(url, {.headers = std::move(headers)});
    EXPECT_TRUE(reply.has_value()) << target << ": " << reply.error();
    return reply.value_or(http::ClientReply{});
  }

  // Replaces the scanned file behind a song with bytes 0, 1, ... 255, 0, 1, ... of that size.
  std::string overwrite(const local_server::LocalSong& song, std::size_t size) {
    // Byte i is i mod 256, so a range starting at the wrong offset shows up as a body mismatch.
    // The bytes go to the path the server maps the song id to, so its scanned metadata is
    // unchanged.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 256);
    test_support::write_text(*test_support::served_path(*server->library(), song.id), bytes);
    return bytes;
  }
};

// Whole-file replies carry the type, accept-ranges and the exact length. They carry no
// content-range and no cache-control, and are the same on both routes; the extra "_" parameter is
// ignored.
TEST_F(StreamTest, SendsWholeFilesWithTheirTypeOnBothRoutes) {
  test_support::write_song(music / "a.mp3", {.title = "Mp3"});
  test_support::write_song(music / "b.ogg", {.title = "Oga"});
  // Written as ogg and then renamed to an uppercase .OGA extension, which must still be served as
  // audio/ogg.
  fs::rename(music / "b.ogg", music / "b.OGA");
  test_support::write_video(music / "Band - Clip.mkv", test_support::VideoAudio::aac);
  const local_server::Library library = scan();
  ASSERT_EQ(library.videos.size(), 1u);

  const std::pair<std::string, std::string> items[] = {
      {test_support::song_titled(library, "Mp3").id, "audio/mpeg"},
      {test_support::song_titled(library, "Oga").id, "audio/ogg"},
      {library.videos[0].id, "video/x-matroska"},
  };
  for (const auto& [id, type] : items) {
    const std::string file = *common::read_file(*test_support::served_path(*server->library(), id));
    for (const std::string route : {"/stream", "/rest/stream"}) {
      const http::ClientReply reply = get(route + "?id=" + id + "&_=1");
      EXPECT_EQ(reply.status, 200u) << route << " " << type;
      EXPECT_EQ(reply.header("content-type"), type);
      EXPECT_EQ(reply.header("accept-ranges"), "bytes");
      EXPECT_EQ(reply.header("content-length"), std::to_string(file.size()));
      EXPECT_FALSE(reply.header("content-range").has_value());
      EXPECT_FALSE(reply.header("cache-control").has_value());
      EXPECT_TRUE(reply.body == file) << route << " " << type;
    }
  }
}

TEST_F(StreamTest, AnswersSingleByteRanges) {
  test_support::write_song(music / "a.mp3", {.title = "A"});
  const local_server::LocalSong song = test_support::song_titled(scan(), "A");
  const std::string bytes = overwrite(song, 1000);

  struct Case {
    const char* range;
    unsigned status;
    const char* content_range;  // nullptr: none
    std::size_t first;          // of the bytes sent
    std::size_t count;
  };
  const Case cases[] = {
      {"bytes=0-", 206, "bytes 0-999/1000", 0, 1000},
      {"bytes=100-199", 206, "bytes 100-199/1000", 100, 100},
      {"bytes=999-999", 206, "bytes 999-999/1000", 999, 1},
      {"bytes=900-5000", 206, "bytes 900-999/1000", 900, 100},
      {"bytes=+5-9", 206, "bytes 5-9/1000", 5, 5},
      {"bytes=-200", 206, "bytes 800-999/1000", 800, 200},
      {"bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
      {"bytes=1000-", 416, "bytes */1000", 0, 0},
      {"bytes=5000-6000", 416, "bytes */1000", 0, 0},
      // Ignored: the whole file.
      {"bytes=500-100", 200, nullptr, 0, 1000},
      {"bytes=abc-200", 200, nullptr, 0, 1000},
      {"bytes=-0", 200, nullptr, 0, 1000},
      {"bytes=0-10,20-30", 200, nullptr, 0, 1000},
      {"bytes=-", 200, nullptr, 0, 1000},
      {"bytes=", 200, nullptr, 0, 1000},
      {"bytes=10", 200, nullptr, 0, 1000},
      {"bytes=-1-2", 200, nullptr, 0, 1000},
      {"items=0-10", 200, nullptr, 0, 1000},
  };
  for (const Case& c : cases) {
    const http::ClientReply reply = get("/stream?id=" + song.id, {{"Range", c.range}});
    EXPECT_EQ(reply.status, c.status) << c.range;
    EXPECT_EQ(reply.header("content-range"),
              c.content_range ? std::optional<std::string_view>(c.content_range) : std::nullopt)
        << c.range;
    EXPECT_EQ(reply.header("content-length"), std::to_string(c.count)) << c.range;
    EXPECT_TRUE(reply.body == bytes.substr(c.first, c.count)) << c.range;
    // 416 replies are not checked for accept-ranges or content-type.
    if (c.status != 416) {
      EXPECT_EQ(reply.header("accept-ranges"), "bytes") << c.range;
      EXPECT_EQ(reply.header("content-type"), "audio/mpeg") << c.range;
    }
  }
}

TEST_F(StreamTest, EveryRangeOfAnEmptyFileIsUnsatisfiable) {
  test_support::write_song(music / "a.mp3", {.title = "A"});
  const local_server::LocalSong song = test_support::song_titled(scan(), "A");
  overwrite(song, 0);

  for (const char* range : {"bytes=0-", "bytes=-5"}) {
    const http::ClientReply reply = get("/stream?id=" + song.id, {{"Range", range}});
    EXPECT_EQ(reply.status, 416u) << range;
    EXPECT_EQ(reply.header("content-range"), "bytes */0") << range;
  }
  const http::ClientReply whole = get("/stream?id=" + song.id);
  EXPECT_EQ(whole.status, 200u);
  EXPECT_EQ(whole.header("content-length"), "0");
}

// Every failure is answered with status 200 and an application/json body holding an error string.
// A missing or valueless id, and /rest requests carrying only other parameters, all count as
// "missing id".
TEST_F(StreamTest, FailuresAreErrorObjects) {
  test_support::write_song(music / "a.mp3", {.title = "A"});
  test_support::write_song(music / "b.mp3", {.title = "B"});
  test_support::write_song(music / "c.mp3", {.title = "C"});
  test_support::write_song(music / "d.mp3", {.title = "D"});
  const local_server::Library library = scan();
  const std::string gone = test_support::song_titled(library, "B").id;
  fs::remove(music / "b.mp3");
  // Swapped for a FIFO that nobody writes to, or for a folder: refused at once, never waited on.
  fs::remove(music / "c.mp3");
  ASSERT_EQ(::mkfifo((music / "c.mp3").c_str(), 0600), 0);
  fs::remove(music / "d.mp3");
  fs::create_directory(music / "d.mp3");

  // An album id is not a song id, so it is unknown to the stream route. A removed file reports the
  // open error text, while a FIFO or a folder in place of the file reports "not a regular file".
  const std::pair<std::string, std::string> cases[] = {
      {"/stream", R"({"error":"missing id"})"},
      {"/stream?id", R"({"error":"missing id"})"},
      {"/rest/stream?u=local", R"({"error":"missing id"})"},
      {"/stream?id=0123456789abcdef", R"({"error":"unknown song"})"},
      {"/stream?id=" + library.albums[0].id, R"({"error":"unknown song"})"},
      {"/stream?id=" + gone, R"({"error":"open: No such file or directory"})"},
      {"/stream?id=" + test_support::song_titled(library, "C").id, R"({"error":"open: not a regular file"})"},
      {"/stream?id=" + test_support::song_titled(library, "D").id, R"({"error":"open: not a regular file"})"},
  };
  for (const auto& [target, body] : cases) {
    const http::ClientReply reply = get(target);
    EXPECT_EQ(reply.status, 200u) << target;
    EXPECT_EQ(reply.header("content-type"), "application/json") << target;
    EXPECT_EQ(reply.body, body) << target;
  }
}

// Only the last extension counts, compared without regard to case, so .mp3.part is unknown. A name
// that is only ".mp3" has no extension. Unknown or missing extensions give
// application/octet-stream. Several extensions share a type, such as m4a, m4b and aac giving
// audio/mp4.
TEST(MimeFor, FollowsTheExtensionInAnyCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.mp3", "audio/mpeg"},       {"a.m4a", "audio/mp4"},       {"a.M4B", "audio/mp4"},
      {"a.aac", "audio/mp4"},        {"a.ogg", "audio/ogg"},       {"song.OGA", "audio/ogg"},
      {"a.opus", "audio/ogg"},       {"a.flac", "audio/flac"},     {"a.wav", "audio/wav"},
      {"a.aif", "audio/aiff"},       {"a.Aiff", "audio/aiff"},     {"a.wma", "audio/x-ms-wma"},
      {"a.mp4", "video/mp4"},        {"a.m4v", "video/mp4"},       {"a.webm", "video/webm"},
      {"a.mkv", "video/x-matroska"}, {"a.mov", "video/quicktime"}, {"a.avi", "video/x-msvideo"},
      {"a.png", "image/png"},        {"a.JPG", "image/jpeg"},      {"a.jpeg", "image/jpeg"},
      {"/music/noext", "application/octet-stream"},
      {"/music/.mp3", "application/octet-stream"},
      {"a.txt", "application/octet-stream"},
      {"a.mp3.part", "application/octet-stream"},
      {"a.\xff", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(local_server::mime_for(path), type) << path;
}

}  // namespace
