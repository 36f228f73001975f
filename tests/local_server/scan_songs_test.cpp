// Songs, albums and artists as the scan builds them from tagged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/stable_id.hpp"
#include "local_server/library.hpp"
#include "support/fixture_library.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using local_server::Library;
using local_server::LibraryState;
using local_server::LocalSong;
using test_support::song_titled;
using test_support::SongTags;
using test_support::write_song;

// An ID3v2.3 tag holding TIT2 with empty text and TPE1 "A", as some taggers write it.
std::string id3v2_with_empty_title() {
  // Each frame is 12 bytes: a four-letter ID, a four-byte size of 2, two flag bytes and a two-byte
  // body that starts with its encoding byte; the explicit length keeps the embedded zero bytes a
  // C-string constructor would stop at.
  const std::string frames =
      std::string("TIT2\0\0\0\x02\0\0\0\0", 12) + std::string("TPE1\0\0\0\x02\0\0\0A", 12);
  // The 10-byte header is "ID3", version 3, revision 0 and no flags, then a four-byte size whose
  // last byte is frames.size(), 24; that is below 128, so the other size bytes stay zero.
  return std::string("ID3\x03\0\0\0\0\0", 9) + static_cast<char>(frames.size()) + frames;
}

// Song titles in library order, so the whole song sort can be compared as one list.
std::vector<std::string> titles(const Library& library) {
  std::vector<std::string> result;
  for (const LocalSong& song : library.songs) result.push_back(song.title);
  return result;
}

TEST(ScanSongs, UntaggedFilesFallBackToStemAndShareOneAlbumAndArtist) {
  test_support::TempDir dir;
  // Four untagged files with different extensions, one in a subfolder with a non-ASCII name and
  // one with an upper-case extension.
  write_song(dir.path() / "Morning Dew.flac");
  write_song(dir.path() / "sub" / "été.ogg");
  write_song(dir.path() / "a.MP3");
  write_song(dir.path() / "clip.m4a");

  const Library library = test_support::scan_folder(dir.path());

  ASSERT_EQ(library.songs.size(), 4u);
  // The album id hashes the lower-cased default names, so every untagged song lands in this one
  // album.
  const std::string album_id = common::stable_id({"album", "unknown artist", "unknown album"});
  for (const LocalSong& song : library.songs) {
    SCOPED_TRACE(song.title);
    EXPECT_EQ(song.artist, "Unknown Artist");
    EXPECT_EQ(song.album, "Unknown Album");
    EXPECT_EQ(song.artist_id, common::stable_id({"artist", "unknown artist"}));
    EXPECT_EQ(song.album_id, album_id);
    // One copy of each of these texts serves all of them.
    for (const auto member : {&LocalSong::artist, &LocalSong::artist_id, &LocalSong::album, &LocalSong::album_id}) {
      // Comparing data addresses rather than texts is what shows the sharing; equal texts held in
      // separate copies would fail here.
      EXPECT_EQ((song.*member).str().data(), (library.songs[0].*member).str().data());
    }
    // Each fixture song reads as one second long, so the album duration below is 4.
    EXPECT_EQ(song.duration, 1u);
    EXPECT_EQ(song.track, std::nullopt);
    EXPECT_EQ(song.year, std::nullopt);
    EXPECT_EQ(song.genre, std::nullopt);
    EXPECT_FALSE(song.has_lyrics);
  }
  // The suffix is the extension without its dot, in the letter case it was written.
  EXPECT_EQ(song_titled(library, "a").suffix, "MP3");
  EXPECT_EQ(song_titled(library, "été").suffix, "ogg");
  EXPECT_EQ(song_titled(library, "Morning Dew").suffix, "flac");
  EXPECT_EQ(song_titled(library, "clip").suffix, "m4a");

  ASSERT_EQ(library.albums.size(), 1u);
  EXPECT_EQ(library.albums[0].name, "Unknown Album");
  EXPECT_EQ(library.albums[0].artist, "Unknown Artist");
  EXPECT_EQ(library.albums[0].song_count, 4u);
  EXPECT_EQ(library.albums[0].duration, 4u);
  ASSERT_EQ(library.artists.size(), 1u);
  EXPECT_EQ(library.artists[0].album_count, 1u);
  EXPECT_EQ(library.artists[0].song_count, 4u);
}

TEST(ScanSongs, ReadsTagsAndGroupsByTrackArtistIgnoringAlbumArtist) {
  test_support::TempDir dir;
  write_song(dir.path() / "Hits" / "01.mp3", {.title = "One",
                                              .artist = "Alpha",
                                              .album = "Hits",
                                              .album_artist = "Various",
                                              .genre = "rock ",
                                              .track = 1,
                                              .year = 1999});
  write_song(dir.path() / "Hits" / "02.m4a", {.title = "Two",
                                              .artist = "Beta",
                                              .album = "Hits",
                                              .album_artist = "Various",
                                              .genre = "Pop",
                                              .track = 2,
                                              .year = 2001});
  write_song(dir.path() / "Hits" / "03.opus",
             {.title = "Three", .artist = "İSTANBUL", .album = "Hits", .track = 3});
  // An untagged MP3 is written, then rewritten with the hand-made ID3 tag in front of its bytes,
  // so its only tags are an empty title and the artist "A".
  write_song(dir.path() / "Hits" / "04.mp3");
  const std::string untagged = *common::read_file(dir.path() / "Hits" / "04.mp3");
  test_support::write_text(dir.path() / "Hits" / "04.mp3", id3v2_with_empty_title() + untagged);
  // Same track artist and album as "One", so these two form the one album with a song count of 2
  // below.
  write_song(dir.path() / "Hits" / "05.wav", {.title = "Five", .artist = "Alpha", .album = "Hits"});

  const Library library = test_support::scan_folder(dir.path());

  const LocalSong& one = song_titled(library, "One");
  EXPECT_EQ(one.artist, "Alpha");
  EXPECT_EQ(one.album, "Hits");
  // Ids hash lower-cased names, while artist and album keep the text as tagged.
  EXPECT_EQ(one.artist_id, common::stable_id({"artist", "alpha"}));
  EXPECT_EQ(one.album_id, common::stable_id({"album", "alpha", "hits"}));
  EXPECT_EQ(one.track, 1u);
  EXPECT_EQ(one.year, 1999);
  EXPECT_EQ(one.genre, "rock ");  // kept as written
  EXPECT_EQ(one.suffix, "mp3");
  EXPECT_EQ(song_titled(library, "Two").album_id, common::stable_id({"album", "beta", "hits"}));
  // Full Unicode lower-casing: capital I with dot above becomes i + combining dot above.
  EXPECT_EQ(song_titled(library, "Three").artist_id,
            common::stable_id({"artist", "i\u0307stanbul"}));
  // A title present with empty text stays empty instead of falling back to the file name.
  EXPECT_EQ(song_titled(library, "").artist, "A");

  // Alpha (One and Five), Beta, İSTANBUL and A each get an album; A's is skipped in the loop
  // because its file has no album tag.
  ASSERT_EQ(library.albums.size(), 4u);  // one "Hits" per track artist
  for (const auto& album : library.albums) {
    if (album.artist == "A") continue;
    EXPECT_EQ(album.name, "Hits");
    EXPECT_EQ(album.song_count, album.artist == "Alpha" ? 2u : 1u) << album.artist;
  }
  // Four track artists; "Various", set only as album artist, never becomes an artist.
  ASSERT_EQ(library.artists.size(), 4u);
  EXPECT_TRUE(
      std::ranges::none_of(library.artists, [](const auto& a) { return a.name == "Various"; }));
}

TEST(ScanSongs, LetterCaseVariantsFormOneArtistAndOneAlbumAcrossFolders) {
  test_support::TempDir dir;
  // The same artist and album in different letter case, in two folders, each folder holding its
  // own folder.jpg.
  write_song(dir.path() / "x" / "1.flac",
             {.title = "Waterloo", .artist = "ABBA", .album = "Gold", .genre = "Pop", .track = 2});
  write_song(dir.path() / "y" / "2.flac",
             {.title = "SOS", .artist = "Abba", .album = "GOLD", .track = 1, .year = 1975});
  test_support::write_image(dir.path() / "x" / "folder.jpg");
  test_support::write_image(dir.path() / "y" / "folder.jpg");
  // The test keeps the state so it can read the art map after the scan.
  auto state = std::make_shared<LibraryState>();

  const Library library = test_support::scan_and_wait(state, dir.path());

  // Lower-casing makes "ABBA" and "Abba", and "Gold" and "GOLD", hash to one id each.
  const std::string artist_id = common::stable_id({"artist", "abba"});
  const std::string album_id = common::stable_id({"album", "abba", "gold"});
  ASSERT_EQ(library.artists.size(), 1u);
  EXPECT_EQ(library.artists[0].id, artist_id);
  EXPECT_EQ(library.artists[0].name, "Abba");  // the first song in song order (track 1)
  EXPECT_EQ(library.artists[0].album_count, 1u);
  EXPECT_EQ(library.artists[0].song_count, 2u);
  ASSERT_EQ(library.albums.size(), 1u);
  const auto& album = library.albums[0];
  EXPECT_EQ(album.id, album_id);
  EXPECT_EQ(album.artist, "Abba");
  EXPECT_EQ(album.song_count, 2u);
  EXPECT_EQ(album.duration, 2u);
  // Year and genre come from whichever song has them.
  EXPECT_EQ(album.year, 1975);
  EXPECT_EQ(album.genre, "Pop");

  // Name and folder are those of the first song the walk met.
  const std::vector<std::string> order = test_support::listing_order(dir.path());
  // Directory listing order is not sorted, so the test reads the real order instead of assuming
  // that x comes first.
  const bool x_first = std::ranges::find(order, "x") < std::ranges::find(order, "y");
  EXPECT_EQ(album.name, x_first ? "Gold" : "GOLD");
  // art is read under art_mutex, as any reader of the map must.
  const std::lock_guard lock(state->art_mutex);
  // folder_image holds the canonical path of the first folder's image.
  EXPECT_EQ(state->art.at(album_id).folder_image,
            fs::canonical(dir.path() / (x_first ? "x" : "y") / "folder.jpg"));
}

TEST(ScanSongs, SortsSongsByAlbumTrackAndTitleAndListsByLowerCasedName) {
  test_support::TempDir dir;
  const fs::path banana = dir.path() / "banana";
  write_song(banana / "a.flac", {.title = "beta", .artist = "yak", .album = "Banana"});
  // Two songs have tracks and two do not, and their titles mix cases that would change a byte-wise
  // sort.
  write_song(banana / "b.flac",
             {.title = "Second", .artist = "yak", .album = "Banana", .track = 2});
  write_song(banana / "c.flac", {.title = "Alpha", .artist = "yak", .album = "Banana"});
  write_song(banana / "d.flac", {.title = "First", .artist = "yak", .album = "Banana", .track = 1});
  write_song(dir.path() / "apple" / "e.flac", {.title = "Zulu", .artist = "Zed", .album = "apple"});
  write_song(dir.path() / "apple" / "f.flac",
             {.title = "zebra", .artist = "Zed", .album = "apple"});

  const Library library = test_support::scan_folder(dir.path());

  // Within an album, numbered tracks come first in track order, then the rest by title ignoring
  // case: "Alpha" before "beta", "zebra" before "Zulu".
  const std::vector<std::string> banana_songs = {"First", "Second", "Alpha", "beta"};
  const std::vector<std::string> apple_songs = {"zebra", "Zulu"};
  std::vector<std::string> expected;
  // Albums' songs follow album-id order, and because ids are hashes the test works out which album
  // comes first instead of fixing it.
  const bool banana_first =
      common::stable_id({"album", "yak", "banana"}) < common::stable_id({"album", "zed", "apple"});
  for (const auto* part : banana_first ? std::vector{&banana_songs, &apple_songs}
                                       : std::vector{&apple_songs, &banana_songs}) {
    expected.insert(expected.end(), part->begin(), part->end());
  }
  EXPECT_EQ(titles(library), expected);

  ASSERT_EQ(library.albums.size(), 2u);
  // Album and artist lists sort by lower-cased name; a byte-wise sort would put "Banana" before
  // "apple" and "Zed" before "yak", as upper-case letters come first.
  EXPECT_EQ(library.albums[0].name, "apple");
  EXPECT_EQ(library.albums[1].name, "Banana");
  ASSERT_EQ(library.artists.size(), 2u);
  EXPECT_EQ(library.artists[0].name, "yak");
  EXPECT_EQ(library.artists[1].name, "Zed");
}

TEST(ScanSongs, HasLyricsWhenAnLrcOrTxtSideFileExists) {
  test_support::TempDir dir;
  const fs::path& root = dir.path();
  // The target of the symlink below sits in another folder under another stem.
  test_support::write_text(root / "lyrics" / "words.lrc", "[00:00.50] la\n");
  struct Case {
    const char* title;
    std::vector<const char*> side_files;
    bool has_lyrics;
  };
  // A side file counts only with the song's exact stem and a lower-case .lrc or .txt, so
  // "upper.LRC" and "other.mp3.lrc" do not.
  const Case cases[] = {
      {"timed", {"timed.lrc"}, true},           {"plain", {"plain.txt"}, true},
      {"both", {"both.lrc", "both.txt"}, true}, {"none", {}, false},
      {"upper", {"upper.LRC"}, false},          {"other", {"other.mp3.lrc"}, false},
  };
  for (const Case& c : cases) {
    write_song(root / (std::string(c.title) + ".mp3"), {.title = c.title});
    for (const char* side : c.side_files) test_support::write_text(root / side, "words\n");
  }
  write_song(root / "folder.mp3", {.title = "folder"});
  // A directory named like a side file does not count.
  fs::create_directory(root / "folder.lrc");
  write_song(root / "linked.mp3", {.title = "linked"});
  // A symlink to a real .lrc does count, unlike symlinked songs.
  fs::create_symlink(root / "lyrics" / "words.lrc", root / "linked.lrc");

  const Library library = test_support::scan_folder(root);

  for (const Case& c : cases)
    EXPECT_EQ(song_titled(library, c.title).has_lyrics, c.has_lyrics) << c.title;
  EXPECT_FALSE(song_titled(library, "folder").has_lyrics);
  EXPECT_TRUE(song_titled(library, "linked").has_lyrics);
}

TEST(ScanSongs, SkipsLinksBrokenFilesAndOtherExtensions) {
  test_support::TempDir dir;
  test_support::TempDir outside;
  const fs::path& root = dir.path();
  write_song(root / "real" / "song.flac", {.title = "Real"});
  write_song(outside.path() / "elsewhere.flac", {.title = "Elsewhere"});
  // A link to a song inside the folder is skipped, although its target is still scanned under its
  // real path.
  fs::create_symlink(root / "real" / "song.flac", root / "link.flac");
  // A directory link out of the folder is not followed, so "Elsewhere" stays out.
  fs::create_directory_symlink(outside.path(), root / "linked-dir");
  fs::create_symlink(root / "missing.flac", root / "dangling.flac");
  // Three files with audio extensions but no readable audio: plain text, an empty file and a block
  // of repeated bytes.
  test_support::write_text(root / "broken.flac", "not audio at all");
  test_support::write_text(root / "empty.m4a", "");
  test_support::write_text(root / "noise.ogg", std::string(5000, '\x5a'));
  // Real audio is written under each name, so only the name can exclude it; ".flac" is a dot file
  // whose whole name is the stem, with no extension.
  for (const char* name : {"song.flac.bak", "noext", ".flac"}) {
    write_song(root / "audio.flac", {.title = name});
    fs::rename(root / "audio.flac", root / name);
  }
  if (::geteuid() != 0) {  // permissions do not stop root
    write_song(root / "locked" / "hidden.flac", {.title = "Hidden"});
    // The locked folder can't be listed; the scan must skip it and still finish with the other
    // songs.
    fs::permissions(root / "locked", fs::perms::none);
  }
  auto state = std::make_shared<LibraryState>();

  const Library library = test_support::scan_and_wait(state, root);

  EXPECT_EQ(titles(library), std::vector<std::string>{"Real"});
  // Only the one real song is indexed for serving, under its walked path.
  const std::lock_guard lock(state->paths_mutex);
  ASSERT_EQ(state->paths.size(), 1u);
  EXPECT_EQ(state->paths.begin()->second, root / "real" / "song.flac");
}

TEST(ScanSongs, SongIdsHashTheCanonicalPathWhileTheIndexKeepsTheWalkedPath) {
  test_support::TempDir dir;
  write_song(dir.path() / "music" / "Album" / "track.flac", {.title = "Track"});
  // The scan is started through this link to the music folder.
  fs::create_directory_symlink(dir.path() / "music", dir.path() / "link");
  auto state = std::make_shared<LibraryState>();

  const Library library = test_support::scan_and_wait(state, dir.path() / "link");

  const std::string canonical =
      fs::canonical(dir.path() / "music" / "Album" / "track.flac").string();
  const LocalSong& song = song_titled(library, "Track");
  // The id hashes the canonical path, so scanning through the link or through the real folder
  // gives the same id.
  EXPECT_EQ(song.id, common::stable_id({"song", canonical}));
  // Serving uses the path as walked, through the link, and the library root is the folder as
  // given.
  EXPECT_EQ(test_support::served_path(*state, song.id),
            dir.path() / "link" / "Album" / "track.flac");
  EXPECT_EQ(library.root, (dir.path() / "link").string());
}

}  // namespace

namespace {

// Everything a scan leaves in the state, as text.
std::string scan_result(const fs::path& folder, unsigned threads) {
  // A fresh state for each run, so nothing carries over between thread counts.
  auto state = std::make_shared<LibraryState>();
  state->scan_config.threads = threads;
  // The library's text, then sorted id=path lines, then sorted album=art lines, so two scans
  // compare as one string.
  std::string result = test_support::library_text(test_support::scan_and_wait(state, folder));
  {
    const std::lock_guard lock(state->paths_mutex);
    std::vector<std::string> paths;
    for (const auto& [id, path] : state->paths) paths.push_back(id + "=" + path);
    // Sorting removes any dependence on the containers' iteration order.
    std::ranges::sort(paths);
    for (const std::string& path : paths) result += "\n" + path;
  }
  const std::lock_guard lock(state->art_mutex);
  std::vector<std::string> art;
  for (const auto& [id, source] : state->art) {
    // A missing folder image or embedded-art song id is printed as empty text.
    art.push_back(id + "=" + source.folder_image.value_or("").string() + "|" +
                  source.embedded_art_song_id.value_or(""));
  }
  std::ranges::sort(art);
  for (const std::string& entry : art) result += "\n" + entry;
  return result;
}

}  // namespace

TEST(ScanSongs, ReadingOnManyThreadsGivesTheLibraryOfOneThread) {
  // The first song of an album in walk order names it and gives its year, genre and embedded
  // art: any reordering of the read results shows in the library.
  test_support::TempDir dir;
  const fs::path& root = dir.path();
  // Three letter-case spellings of one album, which lower-casing folds into one album named by its
  // first song in walk order.
  const char* albums[] = {"Gold", "GOLD", "gold"};
  for (int folder = 0; folder < 4; ++folder) {
    for (int song = 0; song < 6; ++song) {
      const int n = folder * 6 + song;
      const std::string name = std::string("song") + std::to_string(n);
      // Extensions cycle mp3, flac, ogg, so each folder mixes three formats.
      const char* extension = n % 3 == 0 ? ".mp3" : n % 3 == 1 ? ".flac" : ".ogg";
      write_song(root / ("folder" + std::to_string(folder)) / (name + extension),
                 {.title = name,
                  .artist = n % 2 == 0 ? "Band" : "BAND",
                  .album = albums[n % 3],
                  .genre = "Genre " + std::to_string(n),
                  .track = static_cast<unsigned>(n % 4 + 1),
                  .year = static_cast<unsigned>(1990 + n),
                  .picture = n % 5 == 2});
    }
    // Each folder has a file that fails to read; the failures must drop out without shifting the
    // other songs' results.
    test_support::write_text(root / ("folder" + std::to_string(folder)) / "broken.mp3", "not audio");
  }

  const std::string one_thread = scan_result(root, 1);
  // song23 is the last song written (folder 3, song 5), which checks that the scan read them all.
  ASSERT_NE(one_thread.find("song23"), std::string::npos);
  // 0 is tried as a setting too, and it must give the same text.
  for (const unsigned threads : {2U, 3U, 8U, 0U}) {
    EXPECT_EQ(scan_result(root, threads), one_thread) << threads << " threads";
  }
}
