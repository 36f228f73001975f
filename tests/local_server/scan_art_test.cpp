// Where the scan finds album and artist art: folder images, artist images, embedded pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/stable_id.hpp"
#include "common/text.hpp"
#include "local_server/library.hpp"
#include "support/fixture_library.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using local_server::ArtSource;
using local_server::LibraryState;
using test_support::write_image;
using test_support::write_song;

std::string album_id(const std::string& artist, const std::string& album) {
  return common::stable_id({"album", common::unicode_lower(artist), common::unicode_lower(album)});
}

std::string artist_id(const std::string& artist) {
  return common::stable_id({"artist", common::unicode_lower(artist)});
}

ArtSource art_of(const LibraryState& state, const std::string& id) {
  const std::lock_guard lock(state.art_mutex);
  return state.art.at(id);
}

std::optional<fs::path> canonical_image(const fs::path& path) { return fs::canonical(path); }

TEST(ScanArt, AlbumFolderImagesAreTriedInOrder) {
  test_support::TempDir dir;
  struct Case {
    const char* folder;
    std::vector<const char*> images;
    const char* chosen;  // nullptr: no folder image
  };
  const Case cases[] = {
      {"A1", {"cover.jpg", "Folder.jpg", "folder.png"}, "Folder.jpg"},
      {"A2", {"cover.png", "front.jpg", "Cover.jpg"}, "Cover.jpg"},
      {"A3", {"folder.png", "albumart.jpg"}, "albumart.jpg"},
      {"A4", {"cover.png", "folder.png"}, "folder.png"},
      {"A5", {"cover.png"}, "cover.png"},
      {"A6", {"COVER.JPG", "artist.jpg", "front.png"}, nullptr},
  };
  for (const Case& c : cases) {
    write_song(dir.path() / c.folder / "song.flac", {.artist = c.folder, .album = c.folder});
    for (const char* image : c.images) write_image(dir.path() / c.folder / image);
  }
  auto state = std::make_shared<LibraryState>();
  test_support::scan_and_wait(state, dir.path());

  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const ArtSource album = art_of(*state, album_id(c.folder, c.folder));
    EXPECT_EQ(album.folder_image,
              c.chosen ? canonical_image(dir.path() / c.folder / c.chosen) : std::nullopt);
    EXPECT_EQ(album.embedded_art_song_id, std::nullopt);
    // The album folder is also its artist's folder: without artist images there, the artist
    // borrows the album's entry.
    EXPECT_EQ(
        art_of(*state, artist_id(c.folder)).folder_image,
        c.chosen ? album.folder_image : canonical_image(dir.path() / c.folder / "artist.jpg"));
  }
}

TEST(ScanArt, ImagesMustLieInsideTheLibrary) {
  test_support::TempDir dir;
  test_support::TempDir outside;
  const fs::path& root = dir.path();
  write_image(outside.path() / "elsewhere.jpg");
  write_image(root / "Shared" / "picture.jpg");
  const char* albums[] = {"Out", "In", "Dangling", "Directory"};
  for (const char* album : albums)
    write_song(root / album / "song.flac", {.artist = "X", .album = album});
  // The first existing name decides, even when its link leads outside: cover.jpg is not tried.
  fs::create_symlink(outside.path() / "elsewhere.jpg", root / "Out" / "folder.jpg");
  write_image(root / "Out" / "cover.jpg");
  fs::create_symlink("../Shared/picture.jpg", root / "In" / "folder.jpg");
  // Names that are not regular files do not count.
  fs::create_symlink(root / "missing.jpg", root / "Dangling" / "folder.jpg");
  write_image(root / "Dangling" / "cover.jpg");
  fs::create_directory(root / "Directory" / "folder.jpg");
  write_image(root / "Directory" / "cover.jpg");
  auto state = std::make_shared<LibraryState>();
  test_support::scan_and_wait(state, root);

  EXPECT_EQ(art_of(*state, album_id("X", "Out")).folder_image, std::nullopt);
  EXPECT_EQ(art_of(*state, album_id("X", "In")).folder_image,
            canonical_image(root / "Shared" / "picture.jpg"));
  EXPECT_EQ(art_of(*state, album_id("X", "Dangling")).folder_image,
            canonical_image(root / "Dangling" / "cover.jpg"));
  EXPECT_EQ(art_of(*state, album_id("X", "Directory")).folder_image,
            canonical_image(root / "Directory" / "cover.jpg"));
}

TEST(ScanArt, ArtistImagesComeFromTheArtistFolder) {
  test_support::TempDir dir;
  const fs::path& root = dir.path();
  // Two album folders: the artist folder is their common parent; artist images first, then covers.
  for (const char* artist : {"Named", "Covered"}) {
    for (const char* album : {"Album1", "Album2"}) {
      write_song(root / artist / album / "song.flac", {.artist = artist, .album = album});
    }
  }
  write_image(root / "Named" / "folder.jpg");
  write_image(root / "Named" / "Artist.png");
  write_image(root / "Named" / "Album1" / "folder.jpg");
  write_image(root / "Covered" / "cover.png");
  // One album folder: its artist images, then those of its parent (not the parent's covers).
  for (const char* artist : {"InAlbum", "InParent", "ParentCover"}) {
    write_song(root / artist / "Album" / "song.flac", {.artist = artist, .album = "Album"});
  }
  write_image(root / "InAlbum" / "Album" / "artist.png");
  write_image(root / "InAlbum" / "artist.jpg");
  write_image(root / "InParent" / "Artist.jpg");
  write_image(root / "ParentCover" / "folder.jpg");
  // The library folder itself is never an artist folder: here the albums only share the root.
  write_song(root / "Left" / "One" / "song.flac", {.artist = "Spread", .album = "One"});
  write_song(root / "Right" / "Two" / "song.flac",
             {.artist = "Spread", .album = "Two", .picture = true});
  write_song(root / "loose.flac", {.artist = "Loose", .album = "Loose"});
  write_image(root / "artist.jpg");
  write_image(root / "folder.jpg");
  auto state = std::make_shared<LibraryState>();
  // With a trailing separator the folder is still the library root.
  const auto library = test_support::scan_and_wait(state, root / "");

  const auto artist_art = [&](const char* name) { return art_of(*state, artist_id(name)); };
  EXPECT_EQ(artist_art("Named").folder_image, canonical_image(root / "Named" / "Artist.png"));
  EXPECT_EQ(artist_art("Covered").folder_image, canonical_image(root / "Covered" / "cover.png"));
  EXPECT_EQ(artist_art("InAlbum").folder_image,
            canonical_image(root / "InAlbum" / "Album" / "artist.png"));
  EXPECT_EQ(artist_art("InParent").folder_image, canonical_image(root / "InParent" / "Artist.jpg"));
  EXPECT_EQ(artist_art("ParentCover").folder_image, std::nullopt);
  for (const char* name : {"Named", "Covered", "InAlbum", "InParent"}) {
    EXPECT_EQ(artist_art(name).embedded_art_song_id, std::nullopt) << name;
  }
  // Without an artist image the artist borrows the entry of an album that has art.
  const ArtSource spread = artist_art("Spread");
  EXPECT_EQ(spread.folder_image, std::nullopt);
  EXPECT_EQ(spread.embedded_art_song_id,
            art_of(*state, album_id("Spread", "Two")).embedded_art_song_id);
  EXPECT_NE(spread.embedded_art_song_id, std::nullopt);
  EXPECT_EQ(artist_art("Loose").folder_image, canonical_image(root / "folder.jpg"));
}

TEST(ScanArt, EmbeddedPicturesAreFoundInEveryFormat) {
  test_support::TempDir dir;
  const std::vector<std::string> formats = {"mp3", "flac", "ogg", "opus", "m4a", "wav"};
  for (const std::string& format : formats) {
    write_song(dir.path() / format / ("1." + format),
               {.title = format + " plain", .artist = "E", .album = format});
    write_song(dir.path() / format / ("2." + format),
               {.title = format + " pictured", .artist = "E", .album = format, .picture = true});
  }
  auto state = std::make_shared<LibraryState>();
  const auto library = test_support::scan_and_wait(state, dir.path());

  for (const std::string& format : formats) {
    SCOPED_TRACE(format);
    const ArtSource album = art_of(*state, album_id("E", format));
    EXPECT_EQ(album.folder_image, std::nullopt);
    EXPECT_EQ(album.embedded_art_song_id,
              test_support::song_titled(library, format + " pictured").id);
  }
}

}  // namespace
