// Identifiers, stem keys and the JSON form of the library.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/stable_id.hpp"
#include "common/text.hpp"
#include "local_server/library.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using local_server::Library;
using local_server::LibraryState;

// 64-bit FNV-1a written out independently of the code under test.
std::string fnv1a_hex(std::string_view text) {
  // The 64-bit FNV offset basis; each byte is XORed in and the hash is then multiplied by the
  // 64-bit FNV prime.
  std::uint64_t hash = 14695981039346656037ULL;
  for (const unsigned char byte : text) {
    hash ^= byte;
    hash *= 1099511628211ULL;
  }
  char digits[17];
  // %016llx zero-pads to 16 hex digits, so a hash with leading zero digits keeps its full length;
  // the 17th char holds the terminator.
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return digits;
}

TEST(StableId, IsFnv1aOverThePartsJoinedWithoutSeparator) {
  EXPECT_EQ(common::stable_id({"artist", "abba"}), fnv1a_hex("artistabba"));
  EXPECT_EQ(common::stable_id({"album", "abba", "gold"}), fnv1a_hex("albumabbagold"));
  // With no parts, no byte is hashed, so the result is the starting value.
  EXPECT_EQ(common::stable_id({}), "cbf29ce484222325");  // the offset basis
  // Known value, so that a change of the derivation cannot slip through with the helper above.
  EXPECT_EQ(common::stable_id({"a"}), "af63dc4c8601ec8c");
  EXPECT_EQ(common::stable_id({"artist", "abba"}), "fa7ffa1872e11284");
  // Joining with no separator makes both calls hash "albumabc", so these part lists give the same
  // id.
  EXPECT_EQ(common::stable_id({"album", "ab", "c"}), common::stable_id({"album", "a", "bc"}));
}

TEST(StemKey, IsTheLowerCasedCanonicalPathWithoutExtension) {
  test_support::TempDir dir;
  fs::create_directories(dir.path() / "Real Dir");
  fs::create_directory_symlink(dir.path() / "Real Dir", dir.path() / "Link");
  std::FILE* file = std::fopen((dir.path() / "Real Dir" / "Song.Name.FLAC").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);

  // The temp dir itself is canonicalised as well, since it may lie under a symlink; the expected
  // key goes through "Real Dir", drops only the last extension ".FLAC" (keeping "Song.Name") and
  // is lower-cased.
  const std::string expected =
      common::ascii_lower((fs::canonical(dir.path()) / "Real Dir" / "Song.Name").string());
  // The key is built from the path through the "Link" symlink, so it matches the expected one only
  // if that link is resolved to its target.
  EXPECT_EQ(local_server::stem_key(dir.path() / "Link" / "Song.Name.FLAC"), expected);
  // Without a file to resolve, the path as given is used.
  EXPECT_EQ(local_server::stem_key("/no/such/ÉTÉ/Clip.MP4"), "/no/such/été/clip");
  // The dot in "A.b" is inside a folder name, so it is not taken as an extension, and "C" has none
  // to drop.
  EXPECT_EQ(local_server::canonical_stem_key("/Music/A.b/C"), "/music/a.b/c");
}

TEST(LibraryJson, WritesKeysInDeclaredOrderAndAbsentValuesAsNull) {
  // An empty state still writes every key, with null for the absent root and error and empty
  // arrays for the lists.
  EXPECT_EQ(
      local_server::library_json(LibraryState{}),
      R"({"scanning":false,"root":null,"error":null,"songs":[],"albums":[],"artists":[],"videos":[]})");

  LibraryState state;
  Library& library = state.library;
  library.root = "/music";
  library.songs.push_back({.id = "s1",
                           .title = "T",
                           .artist = "A",
                           .artist_id = "a1",
                           .album = "B",
                           .album_id = "b1",
                           .duration = 3,
                           .track = std::nullopt,
                           .year = -5,
                           .genre = std::nullopt,
                           .suffix = "MP3",
                           .has_lyrics = true});
  library.albums.push_back({.id = "b1",
                            .name = "B",
                            .artist = "A",
                            .artist_id = "a1",
                            .song_count = 1,
                            .duration = 3,
                            .year = std::nullopt,
                            .genre = "Pop"});
  library.artists.push_back({.id = "a1", .name = "A", .album_count = 1, .song_count = 1});
  library.videos.push_back({.id = "v1",
                            .title = "V",
                            .artist = "Unknown Artist",
                            .album = std::nullopt,
                            .song_id = std::nullopt,
                            .cover_art = std::nullopt,
                            .duration = std::nullopt,
                            .suffix = "mkv"});
  // The song sets no cover art, yet its JSON has "cover_art":"b1", the song's album id.
  EXPECT_EQ(
      local_server::library_json(state),
      R"({"scanning":false,"root":"/music","error":null,)"
      R"("songs":[{"id":"s1","title":"T","artist":"A","artist_id":"a1","album":"B","album_id":"b1",)"
      R"("cover_art":"b1","duration":3,"track":null,"year":-5,"genre":null,"suffix":"MP3","has_lyrics":true}],)"
      R"("albums":[{"id":"b1","name":"B","artist":"A","artist_id":"a1","song_count":1,"duration":3,"year":null,"genre":"Pop"}],)"
      R"("artists":[{"id":"a1","name":"A","album_count":1,"song_count":1}],)"
      R"("videos":[{"id":"v1","title":"V","artist":"Unknown Artist","album":null,"song_id":null,"cover_art":null,"duration":null,"suffix":"mkv"}]})");
  EXPECT_EQ(local_server::library_status_json(library).dump(),
            R"({"scanning":false,"root":"/music","error":null,)"
            R"("song_count":1,"album_count":1,"artist_count":1,"video_count":1})");

  // While a scan runs, the previous lists still serve browsing but are not shown.
  library.scanning = true;
  // The previous lists stay in the state, but the JSON shows them as empty arrays and the status
  // shows zero counts.
  EXPECT_EQ(
      local_server::library_json(state),
      R"({"scanning":true,"root":"/music","error":null,"songs":[],"albums":[],"artists":[],"videos":[]})");
  EXPECT_EQ(local_server::library_status_json(library).dump(),
            R"({"scanning":true,"root":"/music","error":null,)"
            R"("song_count":0,"album_count":0,"artist_count":0,"video_count":0})");
}

// A scan installing other lists between two pieces of the answer ends it with an error instead
// of a text that mixes two libraries.
TEST(LibraryJson, AnswerStopsWhenTheListsChangeBetweenPieces) {
  LibraryState state;
  // 20000 songs with 100-character titles make an answer large enough to need more than one piece,
  // so a second next() still has something to give.
  for (int i = 0; i < 20000; ++i) {
    state.library.songs.push_back({.id = std::to_string(i), .title = std::string(100, 't'), .suffix = "mp3"});
  }
  local_server::LibraryJsonWriter unchanged(state);
  ASSERT_TRUE(unchanged.next().has_value());
  EXPECT_TRUE(unchanged.next().has_value());

  local_server::LibraryJsonWriter interrupted(state);
  ASSERT_TRUE(interrupted.next().has_value());
  // Raising the generation stands for a scan installing other lists; the writer, started before
  // it, must then stop instead of mixing the two.
  ++state.library.generation;
  EXPECT_FALSE(interrupted.next().has_value());
}

}  // namespace
