// Music videos: pairing with songs, names from file names, audio-safe remuxes and their cache.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "common/stable_id.hpp"
#include "common/text.hpp"
#include "local_server/library.hpp"
#include "support/fixture_library.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using local_server::Library;
using local_server::LibraryState;
using local_server::LocalVideo;
using test_support::video_titled;
using test_support::VideoAudio;
using test_support::write_video;

// Video ids hash "video" and the canonical path, which the scan's ids must match.
std::string video_id(const fs::path& path) {
  return common::stable_id({"video", fs::canonical(path).string()});
}

// The first audio stream's codec as ffprobe sees it.
std::string audio_codec(const fs::path& path) {
  // Asks for the first audio stream's codec name with no keys or section wrappers, so the output
  // is just the name and a newline.
  const auto probe = common::run_child(
      {"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name",
       "-of", "default=noprint_wrappers=1:nokey=1", path.string()},
      std::chrono::seconds(10));
  // A failed probe gives empty text, so the comparison fails instead of the test crashing.
  return probe ? std::string(common::trim(probe->output)) : "";
}

void set_age(const fs::path& path, std::chrono::seconds age) {
  // Sets the modification time to age seconds before now.
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

TEST(ScanVideos, PairsWithTheSongOfTheSameNameOrNamesAfterTheFile) {
  test_support::TempDir dir;
  const fs::path& root = dir.path();
  test_support::write_song(root / "Album" / "Song.flac",
                           {.title = "The Song", .artist = "Band", .album = "Record"});
  // A video with the song's stem in another letter case, in the same folder, takes the song's
  // title, artist, album and album art.
  write_video(root / "Album" / "song.mp4", VideoAudio::aac);
  const char* clips[] = {"Band - Song.mkv", " - Song.mkv", "Left  -  Right.mp4", "Plain.MOV",
                         "Solo - .mkv"};
  for (const char* clip : clips) write_video(root / "Clips" / clip, VideoAudio::aac);
  auto state = std::make_shared<LibraryState>();

  const Library library = test_support::scan_and_wait(state, root);

  const auto& song = test_support::song_titled(library, "The Song");
  const LocalVideo& paired = video_titled(library, "The Song");
  EXPECT_EQ(paired.id, video_id(root / "Album" / "song.mp4"));
  EXPECT_EQ(paired.artist, "Band");
  EXPECT_EQ(paired.album, "Record");
  EXPECT_EQ(paired.song_id, song.id);
  EXPECT_EQ(paired.cover_art, song.album_id);
  EXPECT_EQ(paired.suffix, "mp4");

  struct Expected {
    const char* file;
    const char* title;
    const char* artist;
    const char* suffix;
  };
  // Stems split at " - " into artist and title with the spaces trimmed; when either side is empty,
  // the whole stem is the title and the artist is Unknown Artist.
  const Expected unpaired[] = {
      {"Band - Song.mkv", "Song", "Band", "mkv"},
      {" - Song.mkv", " - Song", "Unknown Artist", "mkv"},
      {"Left  -  Right.mp4", "Right", "Left", "mp4"},
      {"Plain.MOV", "Plain", "Unknown Artist", "MOV"},
      {"Solo - .mkv", "Solo - ", "Unknown Artist", "mkv"},
  };
  for (const Expected& e : unpaired) {
    SCOPED_TRACE(e.file);
    const LocalVideo& video = video_titled(library, e.title);
    EXPECT_EQ(video.id, video_id(root / "Clips" / e.file));
    EXPECT_EQ(video.artist, e.artist);
    EXPECT_EQ(video.suffix, e.suffix);
    EXPECT_EQ(video.album, std::nullopt);
    EXPECT_EQ(video.song_id, std::nullopt);
    EXPECT_EQ(video.cover_art, std::nullopt);
    // Without a cache directory every video is served from its own file.
    EXPECT_EQ(test_support::served_path(*state, video.id), root / "Clips" / e.file);
  }

  std::vector<std::string> titles;
  for (const LocalVideo& video : library.videos) {
    titles.push_back(video.title);
    // No cache directory was set, and no video gets a duration.
    EXPECT_EQ(video.duration, std::nullopt);
  }
  // Videos are listed by title; " - Song" comes first because a space sorts before letters.
  EXPECT_EQ(titles,
            (std::vector<std::string>{" - Song", "Plain", "Right", "Solo - ", "Song", "The Song"}));
}

TEST(ScanVideos, RemuxesOnceAndAgainWhenTheSourceChanges) {
  test_support::TempDir dir;
  const fs::path root = dir.path() / "music";
  const fs::path cache = root / ".cache";  // inside the library: remuxes must not be listed
  write_video(root / "Live - Show.mkv", VideoAudio::ac3);
  write_video(root / "Clip - Fine.mp4", VideoAudio::aac);
  test_support::write_text(cache / "0123456789abcdef.mp4", "stray");
  test_support::write_text(cache / "0123456789ABCDEF", "stray");
  test_support::write_text(cache / "0123456789abcdeg.mp4", "not a cache name");
  test_support::write_text(cache / "notes.txt", "mine");
  const fs::path source = root / "Live - Show.mkv";
  // The remux lives in the cache under the video's id plus ".mp4".
  const fs::path target = cache / (video_id(source) + ".mp4");
  auto state = std::make_shared<LibraryState>();
  state->video_cache_dir = cache;

  Library library = test_support::scan_and_wait(state, root);

  ASSERT_EQ(library.videos.size(), 2u);
  // The ac3 video is served from its remux, the aac one from its own file.
  EXPECT_EQ(test_support::served_path(*state, video_titled(library, "Show").id), target);
  EXPECT_EQ(audio_codec(target), "aac");
  EXPECT_EQ(test_support::served_path(*state, video_titled(library, "Fine").id),
            root / "Clip - Fine.mp4");
  // Stray cache-like names are deleted, both the lower-case one with .mp4 and the upper-case one
  // without it; a name with the non-hex "g" and an unrelated file stay.
  EXPECT_FALSE(fs::exists(cache / "0123456789abcdef.mp4"));
  EXPECT_FALSE(fs::exists(cache / "0123456789ABCDEF"));
  EXPECT_TRUE(fs::exists(cache / "0123456789abcdeg.mp4"));
  EXPECT_TRUE(fs::exists(cache / "notes.txt"));

  // A remux newer than its source is reused untouched.
  set_age(source, std::chrono::seconds(100));
  // The remux is now 50 seconds newer than its source.
  set_age(target, std::chrono::seconds(50));
  const auto reused_time = fs::last_write_time(target);
  library = test_support::scan_and_wait(state, root);
  // An unchanged time shows the file was not rewritten.
  EXPECT_EQ(fs::last_write_time(target), reused_time);
  EXPECT_EQ(test_support::served_path(*state, video_titled(library, "Show").id), target);

  // A source touched after its remux is remuxed again.
  set_age(source, std::chrono::seconds(10));
  library = test_support::scan_and_wait(state, root);
  // The new remux is newer than the touched source.
  EXPECT_GT(fs::last_write_time(target), fs::last_write_time(source));
  EXPECT_EQ(test_support::served_path(*state, video_titled(library, "Show").id), target);
}

TEST(ScanVideos, ServesTheSourceWhenTheProbeOrEncoderCannotRun) {
  struct Case {
    const char* name;
    const char* probe;
    const char* encoder;
  };
  // A probe or an encoder that can't start, and an encoder that exits with failure.
  const Case cases[] = {
      {"probe missing", "/nonexistent/ffprobe", "ffmpeg"},
      {"encoder missing", "ffprobe", "/nonexistent/ffmpeg"},
      {"encoder fails", "ffprobe", "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    const fs::path video = dir.path() / "music" / "Live - Show.mkv";
    write_video(video, VideoAudio::ac3);
    test_support::ScopedEnv env;
    // set returns the ScopedEnv, so the two settings chain; both are undone when env goes out of
    // scope at the end of each case.
    env.set("JIVELANTERN_FFPROBE", c.probe).set("JIVELANTERN_FFMPEG", c.encoder);
    auto state = std::make_shared<LibraryState>();
    state->video_cache_dir = dir.path() / "cache";

    const Library library = test_support::scan_and_wait(state, dir.path() / "music");

    ASSERT_EQ(library.videos.size(), 1u);
    EXPECT_EQ(test_support::served_path(*state, library.videos[0].id), video);
    // No output is left in the cache.
    EXPECT_FALSE(fs::exists(dir.path() / "cache" / (library.videos[0].id + ".mp4")));
  }
}

}  // namespace

TEST(ScanVideos, AKilledRemuxLeavesNothingTheNextScanReuses) {
  test_support::TempDir dir;
  const fs::path video = dir.path() / "music" / "Live - Show.mkv";
  write_video(video, VideoAudio::ac3);
  // An encoder that dies half-way through writing its output, as in a crash or a power cut.
  const fs::path dying = dir.path() / "dying-encoder";
  // The script puts its last argument, the output path, in $last, writes partial output there,
  // then kills itself with SIGKILL so it cannot clean up.
  test_support::write_text(dying, "#!/bin/sh\nfor last; do :; done\nprintf truncated > \"$last\"\nkill -9 $$\n");
  fs::permissions(dying, fs::perms::owner_all);
  auto state = std::make_shared<LibraryState>();
  const fs::path cache = dir.path() / "cache";
  state->video_cache_dir = cache;
  {
    // Limited to this block, so the second scan runs with the default encoder.
    test_support::ScopedEnv env;
    env.set("JIVELANTERN_FFMPEG", dying.string());
    const Library library = test_support::scan_and_wait(state, dir.path() / "music");
    ASSERT_EQ(library.videos.size(), 1u);
    // The failed remux leaves the source file served.
    EXPECT_EQ(test_support::served_path(*state, library.videos[0].id), video);
    EXPECT_TRUE(fs::is_empty(cache)) << "neither a truncated copy nor its partial file stays";
  }
  // The next scan remuxes from scratch instead of reusing a truncated file.
  const Library library = test_support::scan_and_wait(state, dir.path() / "music");
  const fs::path target = cache / (library.videos[0].id + ".mp4");
  EXPECT_EQ(test_support::served_path(*state, library.videos[0].id), target);
  EXPECT_EQ(audio_codec(target), "aac");
}
