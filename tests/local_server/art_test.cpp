// Cover art over real loopback HTTP: folder images, pictures embedded in each audio format,
// artist images and their fallbacks, failure texts, and the bounded embedded-art cache.
#include <gtest/gtest.h>

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>

#include <filesystem>

#include "common/child_process.hpp"
#include "common/files.hpp"
#include "http/client.hpp"
#include "local_server/art.hpp"
#include "local_server/local_server.hpp"
#include "support/fixture_library.hpp"
#include "support/image_size.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Replaces the pictures of a FLAC or WMA file by these, in this order.
void embed_pictures(const fs::path& path, const std::vector<std::string>& pictures) {
  // FileRef chooses the format from the file. Only FLAC and ASF files are handled here, and any
  // other format fails the test. Because ASSERT and FAIL return from this void function, a failed
  // check skips the save.
  TagLib::FileRef ref(path.c_str());
  ASSERT_FALSE(ref.isNull()) << path;
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(ref.file())) {
    // Old pictures are removed first so the file ends up with exactly the given pictures, in the
    // given order; the served-first test relies on that order.
    flac->removePictures();
    for (const std::string& bytes : pictures) {
      auto* picture = new TagLib::FLAC::Picture;
      picture->setType(TagLib::FLAC::Picture::FrontCover);
      picture->setData(TagLib::ByteVector(bytes.data(), static_cast<unsigned>(bytes.size())));
      flac->addPicture(picture);
    }
  } else if (auto* asf = dynamic_cast<TagLib::ASF::File*>(ref.file())) {
    TagLib::ASF::AttributeList attributes;
    for (const std::string& bytes : pictures) {
      TagLib::ASF::Picture picture;
      picture.setType(TagLib::ASF::Picture::FrontCover);
      picture.setPicture(TagLib::ByteVector(bytes.data(), static_cast<unsigned>(bytes.size())));
      attributes.append(TagLib::ASF::Attribute(picture));
    }
    // setAttribute replaces the whole WM/Picture list, so earlier pictures go without a separate
    // removal step.
    asf->tag()->setAttribute("WM/Picture", attributes);
  } else {
    FAIL() << "no picture writer for " << path;
  }
  // Nothing reaches the disk until save; a failed save fails the test.
  ASSERT_TRUE(ref.save()) << path;
}

// A one-second WMA file with title, artist and album.
void write_wma(const fs::path& path, const std::string& name) {
  fs::create_directories(path.parent_path());
  // ffmpeg synthesises a one-second 440 Hz sine through lavfi and encodes it as wmav2, with -y
  // overwriting any earlier file and a 60-second timeout. The test therefore needs ffmpeg on the
  // PATH.
  const auto made = common::run_child({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                       "-i", "sine=frequency=440:duration=1", "-c:a", "wmav2", path.string()},
                                      std::chrono::seconds(60));
  ASSERT_TRUE(made && made->exit_status == 0) << "ffmpeg cannot make " << path;
  // Title, artist and album are written with TagLib after encoding, so the scan sees the same name
  // in all three fields.
  TagLib::FileRef ref(path.c_str());
  ASSERT_FALSE(ref.isNull());
  ref.tag()->setTitle(name);
  ref.tag()->setArtist(name);
  ref.tag()->setAlbum(name);
  ASSERT_TRUE(ref.save());
}

// The fixture holds a server on a free loopback port, a temporary folder with a music subfolder,
// and the library snapshot from the last scan. dir is declared before music, so dir already exists
// when music is built from dir.path().
class ArtTest : public ::testing::Test {
 protected:
  std::shared_ptr<local_server::LocalServer> server = *local_server::LocalServer::start("127.0.0.1", 0);
  test_support::TempDir dir;
  fs::path music = dir.path() / "music";
  local_server::Library library;
  std::string jpeg;  // the picture every fixture song with a picture carries, and the .jpg images
  std::string png;   // the .png images

  // Writes one sample JPEG and one sample PNG at the helper's default size and keeps their bytes,
  // so served answers can be compared byte for byte.
  void SetUp() override {
    test_support::write_image(dir.path() / "sample.jpg");
    test_support::write_image(dir.path() / "sample.png");
    jpeg = *common::read_file(dir.path() / "sample.jpg");
    png = *common::read_file(dir.path() / "sample.png");
  }

  // Replaces the snapshot once the scan has finished. Album and artist ids come from this
  // snapshot, so call scan after every file a test needs has been written.
  void scan() { library = test_support::scan_and_wait(server->library(), music); }

  // Searches by exact name. An unknown name records a failure and returns an empty id, so the
  // request built from it fails its own checks as well.
  std::string album_id(std::string_view name) const {
    for (const auto& album : library.albums) {
      if (album.name == name) return album.id;
    }
    ADD_FAILURE() << "no album " << name;
    return {};
  }
  std::string artist_id(std::string_view name) const {
    for (const auto& artist : library.artists) {
      if (artist.name == name) return artist.id;
    }
    ADD_FAILURE() << "no artist " << name;
    return {};
  }

  // On a transport failure this records a failure and returns a default reply instead of throwing,
  // so one bad request does not end the whole test.
  http::ClientReply get(const std::string& target, std::vector<http::Header> headers = {}) const {
    const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + target;
    auto reply = http::get(url, {.headers = std::move(headers)});
    EXPECT_TRUE(reply.has_value()) << target << ": " << reply.error();
    return reply.value_or(http::ClientReply{});
  }

  // Checks that /art and /rest/getCoverArt answer id with these bytes and this type.
  void expect_art(const std::string& id, const std::string& bytes, std::string_view type,
                  std::string_view what) const {
    // Both routes must give the same answer. The body is compared with == rather than EXPECT_EQ so
    // that a mismatch prints only its first 60 bytes instead of a whole binary image.
    for (const std::string route : {"/art?id=", "/rest/getCoverArt?id="}) {
      const http::ClientReply reply = get(route + id);
      EXPECT_EQ(reply.status, 200u) << what;
      EXPECT_EQ(reply.header("content-type"), type) << what;
      EXPECT_EQ(reply.header("cache-control"), "max-age=86400") << what;
      EXPECT_EQ(reply.header("content-length"), std::to_string(bytes.size())) << what;
      EXPECT_TRUE(reply.body == bytes) << what << ": " << reply.body.substr(0, 60);
    }
  }
  // Art failures come back as status 200 with a JSON error object, compared exactly against the
  // serialised form.
  void expect_error(const std::string& target, const std::string& text) const {
    const http::ClientReply reply = get(target);
    EXPECT_EQ(reply.status, 200u) << target;
    EXPECT_EQ(reply.body, common::json({{"error", text}}).dump()) << target;
  }
};

// Each listed format is written with the fixture picture, and WMA is made by ffmpeg and given the
// same picture afterwards. The "two" album shows that only the first embedded picture is served,
// and that the content type stays image/jpeg even when those bytes are PNG.
TEST_F(ArtTest, EmbeddedPicturesOfEveryFormat) {
  for (const char* format : {"mp3", "flac", "ogg", "opus", "m4a", "wav"}) {
    test_support::write_song(music / format / (std::string("song.") + format),
                             {.title = format, .artist = format, .album = format, .picture = true});
  }
  write_wma(music / "wma" / "song.wma", "wma");
  embed_pictures(music / "wma" / "song.wma", {jpeg});
  // A PNG as the first of two pictures: the first is served, labelled as JPEG all the same.
  test_support::write_song(music / "two" / "song.flac", {.title = "two", .artist = "two", .album = "two"});
  embed_pictures(music / "two" / "song.flac", {png, jpeg});
  scan();

  for (const char* format : {"mp3", "flac", "ogg", "opus", "m4a", "wav", "wma"}) {
    expect_art(album_id(format), jpeg, "image/jpeg", format);
  }
  expect_art(album_id("two"), png, "image/jpeg", "first of two pictures");
}

// Resolution order tested here: a folder image beats embedded pictures and keeps its own type. An
// artist image sits in the folder above the album folders. An artist without one takes its album's
// art. The album "One" gets no art even though its artist has an image, so art is not inherited
// downward.
TEST_F(ArtTest, FolderImagesArtistImagesAndTheirFallbacks) {
  // A folder image wins over embedded pictures and is served with its own type.
  test_support::write_song(music / "Framed" / "a.mp3",
                           {.artist = "Framed", .album = "Framed", .picture = true});
  test_support::write_image(music / "Framed" / "cover.png");
  // An artist with two album folders and an image in the folder above them.
  test_support::write_song(music / "Painter" / "One" / "a.mp3", {.artist = "Painter", .album = "One"});
  test_support::write_song(music / "Painter" / "Two" / "b.mp3", {.artist = "Painter", .album = "Two"});
  test_support::write_image(music / "Painter" / "artist.png");
  // An artist without an image takes the art of its album.
  test_support::write_song(music / "Embedded" / "a.flac",
                           {.artist = "Embedded", .album = "Inside", .picture = true});
  // Nothing anywhere.
  test_support::write_song(music / "Bare" / "a.mp3", {.artist = "Bare", .album = "Bare"});
  scan();

  expect_art(album_id("Framed"), png, "image/png", "folder image");
  expect_art(artist_id("Framed"), png, "image/png", "artist without image, album folder image");
  expect_art(artist_id("Painter"), png, "image/png", "artist image");
  expect_art(album_id("Inside"), jpeg, "image/jpeg", "embedded");
  expect_art(artist_id("Embedded"), jpeg, "image/jpeg", "artist without image, album embedded");
  expect_error("/art?id=" + album_id("Bare"), "no art");
  expect_error("/art?id=" + artist_id("Bare"), "no art");
  expect_error("/art?id=" + album_id("One"), "no art");

  // Folder images deleted after the scan: the embedded picture when there is one, else nothing.
  fs::remove(music / "Framed" / "cover.png");
  fs::remove(music / "Painter" / "artist.png");
  expect_art(album_id("Framed"), jpeg, "image/jpeg", "fallback to embedded");
  expect_error("/art?id=" + artist_id("Painter"), "no art");
}

// "missing id" covers both an absent parameter and one with no value. A song id is not an art
// source, and an unknown id is echoed back in the error text.
TEST_F(ArtTest, FailureTexts) {
  test_support::write_song(music / "a.mp3", {.title = "Song", .artist = "A", .album = "B", .picture = true});
  scan();
  const std::string song_id = test_support::song_titled(library, "Song").id;
  expect_error("/art", "missing id");
  expect_error("/art?id", "missing id");
  expect_error("/rest/getCoverArt?u=local", "missing id");
  expect_error("/art?id=" + song_id, "no art source for " + song_id);
  expect_error("/rest/getCoverArt?id=nothing", "no art source for nothing");

  // The song behind the album's embedded art vanished from the disk.
  fs::remove(music / "a.mp3");
  expect_error("/art?id=" + album_id("B"), "no art");
}

// Embedded pictures are cached under the id that was requested. The album read fills one entry,
// the artist read a second, and 254 fillers bring the cache to 256. The next insertion evicts the
// oldest entry, the album, so the album's next read goes to the file and finds the new PNG.
TEST_F(ArtTest, EmbeddedPicturesAreCachedUnderTheRequestedIdUntilEvicted) {
  test_support::write_song(music / "a.flac", {.artist = "Cached", .album = "Cached", .picture = true});
  scan();
  const std::string album = album_id("Cached");
  expect_art(album, jpeg, "image/jpeg", "first read");

  // After the file's picture changes, the album still gets the cached JPEG. The artist has no
  // entry yet, so its first read comes from the file and gets the PNG, still labelled image/jpeg.
  embed_pictures(music / "a.flac", {png});
  expect_art(album, jpeg, "image/jpeg", "cached");
  expect_art(artist_id("Cached"), png, "image/jpeg", "the artist id has its own entry");

  for (int i = 0; i < 254; ++i) {
    local_server::cache_art(server->art_cache(), "filler-" + std::to_string(i), "x");
  }
  expect_art(album, jpeg, "image/jpeg", "still among the 256 first insertions");
  local_server::cache_art(server->art_cache(), "one more", "x");
  expect_art(album, png, "image/jpeg", "evicted and read again");
}

// A requested size rounds up to a step of 128, 256, 512 or 1024, and 4000 is held at 1024. For the
// 1200x800 cover at step 128 the height is 800*128/1200 = 85.3, giving 85; at 1024 it is 682.7,
// giving 683. An empty, zero or non-numeric size returns the original bytes. Tall at 700 rounds to
// 1024, which is larger than the image, so the original PNG comes back unchanged; scaled output is
// JPEG.
TEST_F(ArtTest, CoversAtTheStepTheirSizeRoundsUpTo) {
  test_support::write_song(music / "Wide" / "a.mp3", {.artist = "Wide", .album = "Wide"});
  test_support::write_image(music / "Wide" / "cover.jpg", 1200, 800);
  test_support::write_song(music / "Tall" / "a.mp3", {.artist = "Tall", .album = "Tall"});
  test_support::write_image(music / "Tall" / "folder.png", 600, 900);
  test_support::write_image(dir.path() / "big.jpg", 1000, 1000);
  test_support::write_song(music / "Inside" / "a.flac", {.artist = "Inside", .album = "Inside"});
  embed_pictures(music / "Inside" / "a.flac", {*common::read_file(dir.path() / "big.jpg")});
  scan();
  const std::string wide = *common::read_file(music / "Wide" / "cover.jpg");
  const std::string tall = *common::read_file(music / "Tall" / "folder.png");

  struct SizeCase {
    std::string album, size;
    test_support::ImageSize shown;
    std::string_view type;
    const std::string* original;  // the answer is these very bytes
  };
  const SizeCase cases[] = {
      {"Wide", "100", {128, 85}, "image/jpeg", nullptr},
      {"Wide", "256", {256, 171}, "image/jpeg", nullptr},
      {"Wide", "300", {512, 341}, "image/jpeg", nullptr},
      {"Wide", "4000", {1024, 683}, "image/jpeg", nullptr},
      {"Wide", "", {1200, 800}, "image/jpeg", &wide},  // no size: the original
      {"Wide", "0", {1200, 800}, "image/jpeg", &wide},
      {"Wide", "big", {1200, 800}, "image/jpeg", &wide},
      {"Tall", "200", {171, 256}, "image/jpeg", nullptr},
      {"Tall", "700", {600, 900}, "image/png", &tall},  // never enlarged
      {"Inside", "500", {512, 512}, "image/jpeg", nullptr},
      {"Inside", "1000", {1000, 1000}, "image/jpeg", nullptr},
  };
  for (const SizeCase& c : cases) {
    for (const std::string route : {"/art?", "/rest/getCoverArt?"}) {
      const std::string target = route + "size=" + c.size + "&id=" + album_id(c.album);
      const http::ClientReply reply = get(target);
      EXPECT_EQ(reply.status, 200u) << target;
      EXPECT_EQ(reply.header("content-type"), c.type) << target;
      EXPECT_EQ(test_support::image_size(reply.body), c.shown) << target;
      if (c.original) {
        EXPECT_TRUE(reply.body == *c.original) << target;
      }
    }
  }
}

// The first request at size 200 uses step 256 and must carry an ETag and the one-day cache header.
TEST_F(ArtTest, ScaledCoversAreCachedAndRevalidatedByTheirTag) {
  test_support::write_song(music / "a.mp3", {.artist = "A", .album = "Cached"});
  const fs::path cover = music / "cover.jpg";
  test_support::write_image(cover, 1200, 800);
  scan();
  const std::string id = album_id("Cached");

  const http::ClientReply first = get("/art?size=200&id=" + id);
  const std::string tag(first.header("etag").value_or(""));
  ASSERT_FALSE(tag.empty());
  EXPECT_EQ(first.header("cache-control"), "max-age=86400");

  // Same size, same stamp, other bytes: a request of the same step is answered from the cache.
  const auto stamp = fs::last_write_time(cover);
  // The file gets the same length and, once the time stamp is restored, the same modification
  // time, but its bytes are now junk. Requests whose size also rounds to step 256 (256 and 129)
  // still return the first scaled image and tag, so the cache does not reread the bytes while
  // size, time stamp and step are unchanged.
  common::write_file_atomically(cover, std::string(fs::file_size(cover), 'x'));
  fs::last_write_time(cover, stamp);
  for (const std::string target : {"/art?size=256&id=", "/rest/getCoverArt?size=129&id="}) {
    const http::ClientReply again = get(target + id);
    EXPECT_TRUE(again.body == first.body) << target;
    EXPECT_EQ(again.header("etag"), tag) << target;
  }
  // A matching If-None-Match gets 304 with an empty body and the same tag.
  const http::ClientReply unchanged = get("/art?size=256&id=" + id, {{"If-None-Match", tag}});
  EXPECT_EQ(unchanged.status, 304u);
  EXPECT_EQ(unchanged.body, "");
  EXPECT_EQ(unchanged.header("etag"), tag);
  // Step 512 has no cache entry, so the junk file is decoded and the decoder's message is appended
  // to the error text.
  expect_error("/art?size=512&id=" + id, "cannot decode the image: "
                                          "Unrecognized image file format");  // another step: not cached

  // A new picture gets a new tag, and the old tag no longer matches.
  test_support::write_image(cover, 800, 1200);
  fs::last_write_time(cover, stamp + std::chrono::seconds(10));
  const http::ClientReply changed = get("/art?size=200&id=" + id, {{"If-None-Match", tag}});
  EXPECT_EQ(changed.status, 200u);
  EXPECT_NE(changed.header("etag"), tag);
  EXPECT_EQ(test_support::image_size(changed.body), (test_support::ImageSize{171, 256}));
}

// With a size, the cover must be decoded and junk is refused as a JSON error. Without a size, the
// bytes are sent as they are, undecoded, so even a non-image is served.
TEST_F(ArtTest, UnreadableCoversFailAtASizeAndAreServedAsTheyAreWithout) {
  test_support::write_song(music / "Bad" / "a.mp3", {.artist = "Bad", .album = "Bad"});
  const std::string not_an_image(3000, 'x');
  common::write_file_atomically(music / "Bad" / "cover.jpg", not_an_image);
  scan();
  const std::string id = album_id("Bad");
  const http::ClientReply refused = get("/art?size=256&id=" + id);
  EXPECT_EQ(refused.status, 200u);
  EXPECT_TRUE(refused.body.starts_with(R"({"error":"cannot decode the image)")) << refused.body;
  EXPECT_TRUE(get("/art?id=" + id).body == not_an_image);
}

// Capacity is 256 entries, evicted in first-insertion order. Neither a hit nor a replacement moves
// an entry. After first, second and 254 more, the cache holds 256, so "new" evicts "first" even
// though it was just replaced. images and order stay the same size.
TEST(ArtCache, EvictsByFirstInsertion) {
  local_server::ArtCache cache;
  local_server::cache_art(cache, "first", "1");
  local_server::cache_art(cache, "second", "2");
  EXPECT_EQ(local_server::cached_art(cache, "first"), "1");  // a hit does not refresh
  local_server::cache_art(cache, "first", "one");            // nor does a replacement
  for (int i = 0; i < 254; ++i) local_server::cache_art(cache, std::to_string(i), "x");
  EXPECT_EQ(local_server::cached_art(cache, "first"), "one");
  EXPECT_EQ(cache.images.size(), 256u);

  local_server::cache_art(cache, "new", "n");
  EXPECT_EQ(local_server::cached_art(cache, "first"), std::nullopt);
  EXPECT_EQ(local_server::cached_art(cache, "second"), "2");
  EXPECT_EQ(local_server::cached_art(cache, "new"), "n");
  EXPECT_EQ(cache.images.size(), 256u);
  EXPECT_EQ(cache.order.size(), 256u);
}

// Each picture is exactly max_entry_bytes, and 20 of them leave 8 with bytes equal to byte_budget,
// so the budget holds eight full-size entries. Keys 12 to 19 survive and 11 is evicted. A picture
// one byte over the entry limit is not stored and evicts nothing, because bytes is still at the
// budget afterwards.
TEST(ArtCache, HoldsNoMoreBytesThanItsBudget) {
  local_server::ArtCache cache;
  const std::string picture(cache.max_entry_bytes(), 'p');
  for (int i = 0; i < 20; ++i) local_server::cache_art(cache, std::to_string(i), picture);
  EXPECT_EQ(cache.bytes, cache.byte_budget);
  EXPECT_EQ(cache.images.size(), 8u);
  EXPECT_EQ(local_server::cached_art(cache, "11"), std::nullopt);
  EXPECT_TRUE(local_server::cached_art(cache, "19").has_value());
  local_server::cache_art(cache, "huge", picture + "p");
  EXPECT_EQ(local_server::cached_art(cache, "huge"), std::nullopt) << "served, never kept";
  EXPECT_EQ(cache.bytes, cache.byte_budget);
}

}  // namespace
