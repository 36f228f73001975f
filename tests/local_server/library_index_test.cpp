// The library index kept across restarts: a rescan with it gives the library a full scan gives,
// takes the tags of unchanged files from it, installs the library kept in it when nothing
// changed, and ignores an index it cannot trust.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "common/files.hpp"
#include "local_server/binary_fields.hpp"
#include "local_server/kept_library.hpp"
#include "local_server/library.hpp"
#include "local_server/tag_index.hpp"
#include "support/fixture_library.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using local_server::Library;
using local_server::LibraryState;

class LibraryIndexTest : public ::testing::Test {
 public:  // the cases of the tables below change the fixture
  test_support::TempDir dir;
  // The music folder is made by SetUp, not by the fixture itself; the "folder moved" case renames
  // it away, and each case of the table tests writes it again.
  fs::path music = dir.path() / "music";
  // The data folder is made by the first scan that saves the index, as the table tests assert
  // after their first scan; removing it is how a case starts with no index at all.
  fs::path index_file = dir.path() / "data" / "library-index";

  void SetUp() override {
    test_support::write_song(music / "a.flac", {.title = "A", .artist = "X", .album = "One", .track = 1});
    test_support::write_song(music / "b.mp3", {.title = "B", .artist = "X", .album = "One", .track = 2});
    // c.ogg and c.lrc share a stem, so the scan counts c.lrc as c's lyrics; the "lyrics removed"
    // case relies on this.
    test_support::write_song(music / "sub" / "c.ogg", {.title = "C", .artist = "Y", .genre = "Jazz"});
    test_support::write_text(music / "sub" / "c.lrc", "[00:01.00]la");
  }

  // A scan on a fresh state, as after a restart; with the index file when asked.
  Library scan(const fs::path& folder, bool with_index = true) const {
    // A new LibraryState holds nothing from earlier scans, so the index file is the only thing
    // that carries over, as after a restart.
    auto state = std::make_shared<LibraryState>();
    if (with_index) state->scan_config.index_file = index_file;
    return test_support::scan_and_wait(state, folder);
  }

  // Everything such a scan installs, as text: the library, the files it serves, its art sources.
  std::string installed(const fs::path& folder, bool with_index = true) const {
    auto state = std::make_shared<LibraryState>();
    if (with_index) state->scan_config.index_file = index_file;
    std::string text = test_support::library_text(test_support::scan_and_wait(state, folder));
    // Copying into a std::map sorts the entries by id, so two scans that install the same paths
    // give the same text whatever order the state's own container iterates in.
    for (const auto& [id, path] : std::map(state->paths.begin(), state->paths.end())) {
      text += "\n" + id + " " + path;
    }
    for (const auto& [id, art] : std::map(state->art.begin(), state->art.end())) {
      // An absent source is written as "-", so a missing folder image and a present one give
      // different text.
      text += "\n" + id + " " + art.folder_image.value_or("-").string() + " " +
              art.embedded_art_song_id.value_or("-");
    }
    return text;
  }

  // Fills a file with zeros and puts its modification time back: its stamp is unchanged, so only
  // a scan that trusts the index still finds its tags.
  void garble_keeping_stamp(const fs::path& file) const {
    const auto modified = fs::last_write_time(file);
    // Writing the same number of zeros keeps the size, but it moves the modification time, which
    // the next line puts back; both parts of the stamp then match what the index recorded.
    test_support::write_text(file, std::string(fs::file_size(file), '\0'));
    fs::last_write_time(file, modified);
  }

  // Rewrites the index with its kept library changed (its walk's fingerprint as it was).
  void doctor_kept_library(const std::function<void(local_server::KeptLibrary&)>& change) const {
    // A failed ASSERT here returns only from this helper, not from the calling test, which then
    // goes on with the index unchanged.
    const auto stored = local_server::StoredIndex::open(*common::read_file(index_file));
    ASSERT_TRUE(stored.has_value());
    auto kept = local_server::decode_kept_library(stored->kept_library());
    ASSERT_TRUE(kept.has_value());
    change(*kept);
    local_server::TagIndexEncoder entries;
    // Every tag entry is copied as stored, so the rewritten index differs from the saved one only
    // in its kept library.
    for (const auto& [path, file] : stored->tags()) entries.add(path, file);
    // append_kept_library takes a Library, so one is assembled from the kept lists, with the kept
    // art and paths passed beside it.
    const Library library{.songs = kept->lists.songs,
                          .albums = kept->lists.albums,
                          .artists = kept->lists.artists};
    test_support::write_text(
        index_file,
        std::move(entries).finish_with(stored->walk_fingerprint(), [&](std::string& bytes) {
          local_server::append_kept_library(bytes, library, kept->lists.art, kept->paths);
        }));
  }

  // Rewrites the index with another layout number and a checksum that matches it.
  void rewrite_layout(std::uint32_t layout) const {
    std::string bytes = *common::read_file(index_file);
    // The layout number is written at byte offset 8, in the machine's own byte order.
    std::memcpy(bytes.data() + 8, &layout, sizeof layout);
    // The last 8 bytes of the file hold a checksum over everything before them; for a 1000-byte
    // index, body is 992, the checksum covers bytes 0 to 991 and is written to bytes 992 to 999.
    const std::size_t body = bytes.size() - sizeof(std::uint64_t);
    const std::uint64_t checksum =
        local_server::kept_file_checksum(std::string_view(bytes).substr(0, body));
    // With the checksum recomputed, the file passes the checksum test, so only its layout number
    // can get it rejected.
    std::memcpy(bytes.data() + body, &checksum, sizeof checksum);
    test_support::write_text(index_file, bytes);
  }
};

// Each case first scans the three fixture songs with the index, then makes one change, and
// compares what a restart with the index installs against what a scan without it installs.
TEST_F(LibraryIndexTest, RestartGivesTheLibraryOfAFullScan) {
  struct Case {
    const char* name;
    std::function<fs::path(LibraryIndexTest&)> change;  // the folder to scan afterwards
  };
  const Case cases[] = {
      {"unchanged", [](LibraryIndexTest& t) { return t.music; }},
      {"one file retagged",
       [](LibraryIndexTest& t) {
         test_support::write_song(t.music / "b.mp3", {.title = "B2", .artist = "Z", .album = "Two"});
         return t.music;
       }},
      {"one file added",
       [](LibraryIndexTest& t) {
         test_support::write_song(t.music / "sub" / "d.m4a", {.title = "D", .artist = "Y"});
         return t.music;
       }},
      {"one file removed",
       [](LibraryIndexTest& t) {
         fs::remove(t.music / "a.flac");
         return t.music;
       }},
      {"lyrics added",
       [](LibraryIndexTest& t) {
         test_support::write_text(t.music / "a.txt", "words");
         return t.music;
       }},
      {"lyrics removed",
       [](LibraryIndexTest& t) {
         fs::remove(t.music / "sub" / "c.lrc");
         return t.music;
       }},
      {"cover added",
       [](LibraryIndexTest& t) {
         test_support::write_image(t.music / "sub" / "cover.jpg");
         return t.music;
       }},
      {"one file renamed",
       [](LibraryIndexTest& t) {
         fs::rename(t.music / "b.mp3", t.music / "b2.mp3");
         return t.music;
       }},
      {"one file touched",
       [](LibraryIndexTest& t) {
         fs::last_write_time(t.music / "b.mp3",
                             fs::last_write_time(t.music / "b.mp3") + std::chrono::seconds(5));
         return t.music;
       }},
      {"scanned as another spelling of the folder",
       [](LibraryIndexTest& t) { return fs::path(t.music.string() + "/"); }},
      {"folder moved",
       [](LibraryIndexTest& t) {
         fs::rename(t.music, t.dir.path() / "moved");
         return t.dir.path() / "moved";
       }},
      {"index truncated",
       [](LibraryIndexTest& t) {
         // Halving the file cuts off its trailing checksum along with part of its body.
         fs::resize_file(t.index_file, fs::file_size(t.index_file) / 2);
         return t.music;
       }},
      {"index of an older layout",
       [](LibraryIndexTest& t) {
         t.rewrite_layout(0);
         return t.music;
       }},
      {"index replaced by a foreign file",
       [](LibraryIndexTest& t) {
         test_support::write_text(t.index_file, "{\"not\": \"an index\"}");
         return t.music;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The "folder moved" case leaves a moved folder and no music folder; both are cleared before
    // the next case.
    fs::remove_all(dir.path() / "moved");
    fs::remove_all(index_file.parent_path());
    // gtest calls SetUp only once per test, so it is called here for each case to write the songs
    // again after the previous case removed them.
    SetUp();
    ASSERT_EQ(scan(music).songs.size(), 3u);
    ASSERT_TRUE(fs::exists(index_file));

    const fs::path folder = c.change(*this);
    // The restarted scan runs first, while the index still holds the first scan's state; the scan
    // without an index has no index file set, so it cannot change that index.
    const std::string restarted = installed(folder);
    const std::string full = installed(folder, false);
    EXPECT_EQ(restarted, full);
    // And the index now saved gives the same library again.
    EXPECT_EQ(installed(folder), full);
    // Removing the folder keeps files added or renamed by this case out of the next one.
    fs::remove_all(music);
  }
}

// A kiosk switched off as soon as its scan says it is done must not lose the index.
TEST_F(LibraryIndexTest, TheIndexIsOnDiskWhenTheScanSaysItIsDone) {
  // The check is run five times, because a save that lags behind the end of the scan need not show
  // on every run.
  for (int run = 0; run < 5; ++run) {
    fs::remove_all(index_file.parent_path());
    auto state = std::make_shared<LibraryState>();
    state->scan_config.index_file = index_file;
    ASSERT_TRUE(local_server::start_scan(state, music.string()));
    // The loop polls with no sleep, so the index is looked for as soon after the scanning flag
    // clears as possible.
    for (bool scanning = true; scanning;) {
      const std::lock_guard lock(state->library_mutex);
      scanning = state->library.scanning;
    }
    EXPECT_TRUE(fs::exists(index_file)) << "run " << run;
    // Waiting for the scan to finish before the next run removes the data folder keeps this run's
    // scan from writing into the next run.
    local_server::wait_for_scan(*state);
  }
}

TEST_F(LibraryIndexTest, UnchangedFilesKeepTheirIdsAndTagsFromTheIndex) {
  const Library first = scan(music);
  const std::string a_id = test_support::song_titled(first, "A").id;
  // After this, only tags read from the index can still make a.flac a song titled "A".
  garble_keeping_stamp(music / "a.flac");

  const Library restarted = scan(music);
  EXPECT_EQ(test_support::library_text(restarted), test_support::library_text(first));
  // The id is checked separately, so a library that only looked the same would not pass.
  EXPECT_EQ(test_support::song_titled(restarted, "A").id, a_id);
  // Without the index the file is read again and is no longer audio.
  EXPECT_EQ(scan(music, false).songs.size(), 2u);
}

TEST_F(LibraryIndexTest, ARestartThatFindsTheSameFilesInstallsTheKeptLibrary) {
  ASSERT_EQ(scan(music).songs.size(), 3u);
  // A title no file carries: if "Kept" is served, the lists came from the index and not from
  // reading the files.
  doctor_kept_library([](local_server::KeptLibrary& kept) { kept.lists.songs.front().title = "Kept"; });
  EXPECT_EQ(scan(music).songs.front().title, "Kept");

  // Any change to the files, and the library is made from them again.
  doctor_kept_library([](local_server::KeptLibrary& kept) { kept.lists.songs.front().title = "Kept"; });
  const fs::path c = music / "sub" / "c.ogg";
  // Moving the modification time 5 s later changes c.ogg's stamp, so the files no longer match
  // what the index kept.
  fs::last_write_time(c, fs::last_write_time(c) + std::chrono::seconds(5));
  EXPECT_EQ(installed(music), installed(music, false));
}

// A start serves the library kept in the index while its walk runs, but never one kept from
// another folder: that folder's files must not be offered, even until the walk tells.
TEST_F(LibraryIndexTest, AStartServesNoKeptLibraryOfAnotherFolder) {
  ASSERT_EQ(scan(music).songs.size(), 3u);
  const fs::path other = dir.path() / "other";
  test_support::write_song(other / "d.flac", {.title = "D"});
  // The 20000 empty text files make the walk of the other folder long enough for the loop below to
  // poll many times while it runs.
  for (int i = 0; i < 20000; ++i) {  // a walk that takes a while
    test_support::write_text(other / "notes" / (std::to_string(i) + ".txt"), "");
  }
  auto state = std::make_shared<LibraryState>();
  state->scan_config.index_file = index_file;
  // The index was saved by the scan of music, so it holds the kept library and paths of that
  // folder, not of other.
  ASSERT_TRUE(local_server::start_scan(state, other.string()));
  std::set<std::string> served;
  for (bool scanning = true; scanning;) {
    {
      // The two mutexes are taken one after the other, never nested, and each path seen while the
      // scan runs is collected.
      const std::lock_guard lock(state->paths_mutex);
      for (const auto& [id, path] : state->paths) served.insert(path);
    }
    const std::lock_guard lock(state->library_mutex);
    scanning = state->library.scanning;
  }
  local_server::wait_for_scan(*state);
  // The index's paths under music never show up; only the one song of the scanned folder was ever
  // served.
  EXPECT_EQ(served, std::set<std::string>{(other / "d.flac").string()});
}

// In each case a.flac is garbled with its stamp kept and the index is then damaged; an index still
// trusted would bring back a.flac's tags and give 3 songs, while reading the files again gives 2.
TEST_F(LibraryIndexTest, AnIndexThatCannotBeTrustedIsReadNoFurther) {
  struct Case {
    const char* name;
    std::function<void(LibraryIndexTest&)> damage;
  };
  const Case cases[] = {
      {"truncated", [](LibraryIndexTest& t) { fs::resize_file(t.index_file, 20); }},
      {"one byte changed",
       [](LibraryIndexTest& t) {
         std::string bytes = *common::read_file(t.index_file);
         // Flipping bit 0x20 of the middle byte changes the content without changing the size, so
         // only the checksum can reveal it.
         bytes[bytes.size() / 2] ^= 0x20;
         test_support::write_text(t.index_file, bytes);
       }},
      {"a later layout", [](LibraryIndexTest& t) { t.rewrite_layout(99); }},
      {"empty", [](LibraryIndexTest& t) { test_support::write_text(t.index_file, ""); }},
      {"a directory",
       [](LibraryIndexTest& t) {
         fs::remove(t.index_file);
         // A directory at the index path cannot be read as a file at all.
         fs::create_directories(t.index_file);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the data folder also clears the directory left by the "a directory" case.
    fs::remove_all(index_file.parent_path());
    SetUp();
    ASSERT_EQ(scan(music).songs.size(), 3u);
    garble_keeping_stamp(music / "a.flac");
    c.damage(*this);
    const Library restarted = scan(music);
    EXPECT_EQ(test_support::library_text(restarted), test_support::library_text(scan(music, false)));
    EXPECT_EQ(restarted.songs.size(), 2u);
  }
}

// The values cover the edge cases: an empty artist next to an absent album, a track of 0, a
// negative year and modification time, an absent album gain, and fractional gains and peaks.
TEST(TagIndex, EncodingKeepsEveryField) {
  local_server::TagIndex index;
  index["/a.flac"] = {.stamp = {.size = 1234, .modified_ns = -5},
                      .tags = local_server::TagValues{.title = "T",
                                                      .artist = "",
                                                      .album = std::nullopt,
                                                      .genre = "G",
                                                      .track = 0,
                                                      .year = -20,
                                                      .has_picture = true,
                                                      .replay_gain = {.track_gain = -7.25F,
                                                                      .album_gain = {},
                                                                      .track_peak = 0.5F,
                                                                      .album_peak = 1.25F},
                                                      .duration = 61}};
  // An entry with a stamp but no tags must come back without tags, not with empty ones.
  index["/b.mp3"] = {.stamp = {.size = 0, .modified_ns = 1}, .tags = std::nullopt};
  // A zero stamp and default tags must still round-trip as a present tags value.
  index["/c.ogg"] = {.stamp = {}, .tags = local_server::TagValues{}};
  const auto decoded = local_server::decode_tag_index(local_server::encode_tag_index(index));
  ASSERT_TRUE(decoded.has_value());
  // Equal sizes rule out entries that decoding added on its own.
  ASSERT_EQ(decoded->size(), index.size());
  for (const auto& [path, file] : index) {
    SCOPED_TRACE(path);
    // at() throws for a path that did not come back, and gtest reports that as a failure.
    const local_server::IndexedFile& back = decoded->at(path);
    EXPECT_EQ(back.stamp, file.stamp);
    ASSERT_EQ(back.tags.has_value(), file.tags.has_value());
    if (!file.tags) continue;
    EXPECT_EQ(back.tags->title, file.tags->title);
    EXPECT_EQ(back.tags->artist, file.tags->artist);
    EXPECT_EQ(back.tags->album, file.tags->album);
    EXPECT_EQ(back.tags->genre, file.tags->genre);
    EXPECT_EQ(back.tags->track, file.tags->track);
    EXPECT_EQ(back.tags->year, file.tags->year);
    EXPECT_EQ(back.tags->has_picture, file.tags->has_picture);
    EXPECT_EQ(back.tags->duration, file.tags->duration);
    EXPECT_EQ(back.tags->replay_gain, file.tags->replay_gain);
  }
}

TEST(KeptLibrary, EncodingKeepsEveryField) {
  using local_server::LocalSong;
  local_server::LibraryLists lists;
  lists.songs.push_back({.id = "s1",
                         .title = "T",
                         .artist = "",
                         .artist_id = "r1",
                         .album = "Al",
                         .album_id = "a1",
                         .duration = 61,
                         .track = 0,
                         .year = -20,
                         .genre = "G",
                         .suffix = "FLAC",
                         .has_lyrics = true,
                         .replay_gain = {.track_gain = -7.25F, .album_gain = {}, .track_peak = 0.5F,
                                         .album_peak = 1.25F}});
  // s2 has little besides its album id, which it shares with s1, so decoding has to give two songs
  // of one album.
  lists.songs.push_back({.id = "s2", .album_id = "a1"});
  lists.albums.push_back({.id = "a1", .name = "Al", .artist = "", .artist_id = "r1",
                          .song_count = 2, .duration = 61, .year = 1999, .genre = "G"});
  // An album with only an id, and an artist-keyed art entry with neither source (r1 below), check
  // that empty records round-trip.
  lists.albums.push_back({.id = "a2"});
  lists.artists.push_back({.id = "r1", .name = "N", .album_count = 3, .song_count = 7});
  lists.art["a1"] = {.folder_image = "/music/cover.jpg", .embedded_art_song_id = "s1"};
  lists.art["r1"] = {};
  const local_server::PathsById paths = {{"s1", "/music/s1.flac"}, {"s2", "/music/s2.mp3"}};

  const Library library{.songs = lists.songs, .albums = lists.albums, .artists = lists.artists};
  std::string bytes;
  local_server::append_kept_library(bytes, library, lists.art, paths);
  const auto back = local_server::decode_kept_library(bytes);
  ASSERT_TRUE(back.has_value());
  Library decoded{.songs = back->lists.songs, .albums = back->lists.albums, .artists = back->lists.artists};
  EXPECT_EQ(test_support::library_text(decoded), test_support::library_text(library));
  // The songs of an album come back holding one copy of its texts between them.
  EXPECT_EQ(back->lists.songs[0].album_id.str().data(), back->lists.songs[1].album_id.str().data());
  for (std::size_t i = 0; i < lists.songs.size(); ++i) {
    EXPECT_EQ(back->lists.songs[i].replay_gain, lists.songs[i].replay_gain);
    EXPECT_EQ(back->lists.songs[i].has_lyrics, lists.songs[i].has_lyrics);
  }
  EXPECT_EQ(back->paths, paths);
  ASSERT_EQ(back->lists.art.size(), 2u);
  EXPECT_EQ(back->lists.art.at("a1").folder_image, lists.art.at("a1").folder_image);
  EXPECT_EQ(back->lists.art.at("a1").embedded_art_song_id, "s1");
  EXPECT_FALSE(back->lists.art.at("r1").folder_image || back->lists.art.at("r1").embedded_art_song_id);
  // Cut anywhere, it is no library.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    // Every prefix from empty up to one byte short must be rejected, so a truncated kept library
    // can never decode as a shorter one.
    EXPECT_FALSE(local_server::decode_kept_library(std::string_view(bytes).substr(0, size))) << size;
  }
}

}  // namespace
