// Cover art through the guest server: type sniffing, size clamping, both caches, the disk budget,
// clearing, and the failures of both sources (fake peers on loopback).
#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "fake_sources.hpp"
#include "http/client.hpp"
#include "queue_server/art_proxy.hpp"
#include "queue_server/md5.hpp"
#include "support/fixture_library.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using common::json;
using queue_test::FakeSources;
using queue_test::Scripted;

// A PNG signature followed by filler bytes, enough for sniffing to report image/png.
const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a png";
// Starts with "BM", which sniffing maps to image/bmp. It is served under other claimed types to
// show that the bytes decide.
const std::string bmp = "BM-bitmap";

// Counts recorded targets that start with path, whatever their query string. It is used to show
// that a failed fetch is requested again rather than cached.
std::size_t requests_to(const FakeSources& fake, std::string_view path) {
  std::size_t count = 0;
  for (const std::string& target : fake.targets()) count += target.starts_with(path);
  return count;
}

// Folds either outcome into one string: the bytes on success, or "failed: " plus the error. One
// EXPECT_EQ then checks both the result and the message.
std::string image_bytes(const std::expected<queue_server::SharedImage, std::string>& image) {
  return image ? (*image)->bytes : "failed: " + image.error();
}

TEST(ArtTypes, FirstBytesDecideTheType) {
  // A signature must be complete to count. The seven-byte PNG prefix, GIF90a, RIFF without WEBP at
  // bytes 8 to 11, a lone "B", an empty string and SVG text all get the fallback. The RIFF case
  // holding NULs needs an explicit length of 12 so the zeros are kept.
  const std::pair<std::string, std::string> cases[] = {
      {png, "image/png"},
      {std::string("\x89PNG\r\n\x1a", 7), "fallback/type"},
      {"\xff\xd8\xff\xe0....", "image/jpeg"},
      {"GIF87a...", "image/gif"},
      {"GIF89a", "image/gif"},
      {"GIF90a", "fallback/type"},
      {"RIFF\x10\x20\x30\x40WEBPVP8 ", "image/webp"},
      {std::string("RIFF\0\0\0\0WEBP", 12), "image/webp"},
      {"RIFF1234WEB", "fallback/type"},
      {"RIFF1234WAVE", "fallback/type"},
      {"BM", "image/bmp"},
      {"B", "fallback/type"},
      {"", "fallback/type"},
      {"<svg/>", "fallback/type"},
  };
  for (const auto& [bytes, type] : cases) {
    EXPECT_EQ(queue_server::sniff_image_type(bytes, "fallback/type"), type) << bytes;
  }
}

TEST(ArtTypes, NavidromeSizeIsClamped) {
  // Sizes clamp into 50..2048, and 300 is used when the parameter is absent or is not a plain
  // unsigned decimal. "4294967295" fits in 32 bits and clamps to 2048. "4294967296" does not fit
  // and falls back to 300, as do signs, suffixes and a leading space.
  const std::pair<std::optional<std::string_view>, std::uint32_t> cases[] = {
      {std::nullopt, 300}, {"600", 600}, {"10", 50}, {"0", 50}, {"50", 50}, {"2048", 2048}, {"5000", 2048},
      {"4294967295", 2048}, {"4294967296", 300}, {"abc", 300}, {"", 300}, {"-5", 300}, {"+60", 300},
      {"60px", 300}, {" 60", 300},
  };
  for (const auto& [parameter, size] : cases) {
    EXPECT_EQ(queue_server::cover_size(parameter), size) << parameter.value_or("(none)");
  }
}

TEST(ArtMemoryCache, EvictsTheOldestInsertionNotTheLeastUsed) {
  queue_server::ArtCache cache;
  const auto image = std::make_shared<const queue_server::ArtImage>();
  // 128 entries of an empty image, so only the entry count, not bytes, drives eviction here.
  for (int i = 0; i < 128; ++i) queue_server::cache_image(cache, "k" + std::to_string(i), image);
  ASSERT_TRUE(queue_server::cached_image(cache, "k0"));  // a read does not protect it

  // The 129th insertion evicts k0, the first inserted, even though k0 was just read.
  queue_server::cache_image(cache, "k128", image);
  EXPECT_FALSE(queue_server::cached_image(cache, "k0"));
  EXPECT_TRUE(queue_server::cached_image(cache, "k1"));

  // Storing k1 again moves it to the newest position, so the next two insertions evict k2 and k3
  // instead.
  queue_server::cache_image(cache, "k1", image);  // stored again: now the newest
  queue_server::cache_image(cache, "k129", image);
  queue_server::cache_image(cache, "k130", image);
  EXPECT_TRUE(queue_server::cached_image(cache, "k1"));
  EXPECT_FALSE(queue_server::cached_image(cache, "k2"));
  EXPECT_FALSE(queue_server::cached_image(cache, "k3"));
  // Returns the number of entries dropped. k1 plus k4..k130 make 128.
  EXPECT_EQ(queue_server::clear_memory(cache), 128u);
  EXPECT_FALSE(queue_server::cached_image(cache, "k130"));
}

TEST(LocalCovers, AreFetchedOnceSniffedAndKeptInMemoryOnly) {
  // The fake claims image/jpeg but serves PNG bytes, so the type checked below comes from
  // sniffing.
  const FakeSources fake({{"/art", {.type = "image/jpeg", .body = png}}});
  queue_server::ArtCache cache;
  test_support::TempDir disk;
  // A disk cache is given here only to show that local covers never write to it.
  const queue_server::ArtSources sources{.local = fake.local(), .disk = queue_server::DiskCache{disk.path(), 1 << 20}};

  // The second round is served from memory, as the single recorded target below shows.
  for (int i = 0; i < 2; ++i) {
    const auto image = queue_server::local_cover(cache, sources, "al 1+x");
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ((*image)->content_type, "image/png");
    EXPECT_EQ((*image)->bytes, png);
  }
  // The id reaches the source encoded once: the space as %20 and the plus as %2B.
  EXPECT_EQ(fake.targets(), std::vector<std::string>{"/art?id=al%201%2Bx"});
  EXPECT_TRUE(fs::is_empty(disk.path()));

  // No content type and unrecognised bytes: local covers fall back to image/jpeg. This source is
  // new, and the id differs, so the first cache entry is not reused.
  const FakeSources untyped({{"/art", {.type = "", .body = "raw bytes"}}});
  const auto fallback = queue_server::local_cover(cache, {.local = untyped.local()}, "other");
  ASSERT_TRUE(fallback.has_value()) << fallback.error();
  EXPECT_EQ((*fallback)->content_type, "image/jpeg");
}

TEST(LocalCovers, OnesOverTheMemoryBudgetAreStreamedNotRefused) {
  // The image is larger than max_entry_bytes by the length of the PNG header, so it cannot be held
  // in memory.
  const std::string huge = png + std::string(queue_server::ArtCache::max_entry_bytes, 'x');
  const FakeSources fake({{"/art", {.type = "image/png", .body = huge}}});
  auto listener = http::Server::bind("127.0.0.1", 0);
  ASSERT_TRUE(listener.has_value()) << listener.error();
  const auto server = queue_server::QueueServer::start(std::move(*listener), {.local = fake.local()});
  // max_body is one more than the image size so the client accepts the whole body.
  const auto answer = http::get("http://127.0.0.1:" + std::to_string(server->port()) + "/art/local/big",
                                {.max_body = huge.size() + 1});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->status, 200u);
  EXPECT_EQ(answer->header("content-type"), "image/png");
  EXPECT_TRUE(answer->body == huge) << "got " << answer->body.size() << " bytes";
  // The full image is streamed, yet the memory cache's byte count stays at zero.
  EXPECT_EQ(server->art_cache().bytes, 0u) << "not kept in memory";
}

TEST(ArtMemoryCache, HoldsNoMoreBytesThanItsBudget) {
  queue_server::ArtCache cache;
  // Every image is exactly max_entry_bytes. After 20 insertions only 8 remain, and their total
  // equals byte_budget, so the budget holds eight such images.
  const auto image = std::make_shared<const queue_server::ArtImage>(
      queue_server::ArtImage{"image/png", std::string(queue_server::ArtCache::max_entry_bytes, 'x')});
  for (int i = 0; i < 20; ++i) queue_server::cache_image(cache, "k" + std::to_string(i), image);
  EXPECT_EQ(cache.bytes, queue_server::ArtCache::byte_budget);
  EXPECT_EQ(cache.images.size(), 8u);
  // The eight newest, k12 to k19, are kept, so k11 is already gone.
  EXPECT_TRUE(queue_server::cached_image(cache, "k19"));
  EXPECT_FALSE(queue_server::cached_image(cache, "k11"));
  // One byte over the entry limit: this image is not stored, and nothing is evicted for it, since
  // 8 entries are still cleared below.
  queue_server::cache_image(cache, "over", std::make_shared<const queue_server::ArtImage>(queue_server::ArtImage{
                                               "image/png", std::string(queue_server::ArtCache::max_entry_bytes + 1, 'x')}));
  EXPECT_FALSE(queue_server::cached_image(cache, "over"));
  EXPECT_EQ(queue_server::clear_memory(cache), 8u);
  EXPECT_EQ(cache.bytes, 0u);
}

TEST(LocalCovers, FailuresAreNotCachedNorServed) {
  // Three ways the local source fails. A JSON error body, whose message is passed through. A JSON
  // content type. A non-200 status even with valid PNG bytes.
  const std::pair<Scripted, std::string> cases[] = {
      // The local server answers its failures with 200 and a JSON error object.
      {{.body = R"({"error":"no art source for x"})"}, "no art source for x"},
      {{.type = "application/json; charset=utf-8", .body = "[]"}, "cover is not an image"},
      {{.status = 404, .type = "image/png", .body = png}, "HTTP status 404"},
  };
  for (const auto& [scripted, error] : cases) {
    const FakeSources fake({{"/art", scripted}});
    queue_server::ArtCache cache;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(image_bytes(queue_server::local_cover(cache, {.local = fake.local()}, "x")), "failed: " + error);
    }
    // Two calls make two requests, because a failure is never cached.
    EXPECT_EQ(requests_to(fake, "/art"), 2u) << error;
  }

  queue_server::ArtCache cache;
  // Default sources carry no local link, so the call fails before any request is made.
  EXPECT_EQ(image_bytes(queue_server::local_cover(cache, {}, "x")), "failed: local library not enabled");
  // The fake is destroyed at the end of the inner block, leaving gone aimed at a peer that no
  // longer listens. Only a non-empty error is checked, because its wording comes from the
  // connection failure.
  queue_server::LocalLink gone;
  {
    const FakeSources fake({});
    gone = fake.local();
  }
  const auto refused = queue_server::local_cover(cache, {.local = gone}, "x");
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().empty());
}

// Each test gets a fresh temporary directory and a fresh memory cache. The disk cache lives in the
// directory's "art-cache" subdirectory.
class NavidromeCovers : public ::testing::Test {
 protected:
  test_support::TempDir disk;
  queue_server::ArtCache cache;

  // The "art-cache" subdirectory does not exist at first, so tests can tell whether anything was
  // written to disk.
  queue_server::ArtSources sources(const FakeSources& fake) const {
    return {.navidrome = fake.navidrome(), .disk = queue_server::DiskCache{disk.path() / "art-cache", 1 << 20}};
  }
  // Lists cache file names sorted, so comparisons do not depend on directory order. The directory
  // must exist, or the iterator throws.
  std::vector<fs::path> disk_files() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(disk.path() / "art-cache")) {
      files.push_back(entry.path().filename());
    }
    std::ranges::sort(files);
    return files;
  }
};

TEST_F(NavidromeCovers, AreCachedPerServerIdAndSizeInMemoryAndOnDisk) {
  // The fake claims image/png but returns bytes that start with "BM".
  const FakeSources fake({{"/nd/rest/getCoverArt", {.type = "image/png", .body = bmp}}});
  // Sizes 300, 600, then 300 again. The third call is a memory hit, so only two requests go out.
  for (const std::uint32_t size : {300u, 600u, 300u}) {
    const auto image = queue_server::navidrome_cover(cache, sources(fake), "co ver", size);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ((*image)->content_type, "image/bmp") << "the bytes win over the claimed type";
    EXPECT_EQ((*image)->bytes, bmp);
  }
  const std::vector<std::string> targets = fake.targets();
  ASSERT_EQ(targets.size(), 2u);
  // The query carries the user, a token, then the version, the client name, JSON format, the
  // encoded id and the size.
  EXPECT_TRUE(targets[0].starts_with("/nd/rest/getCoverArt?u=dj%20user&t=")) << targets[0];
  EXPECT_TRUE(targets[0].ends_with("&v=1.16.1&c=jivelantern&f=json&id=co%20ver&size=300")) << targets[0];
  EXPECT_TRUE(targets[1].ends_with("&id=co%20ver&size=600")) << targets[1];

  // Each disk file is named by the MD5 hex of "N:", the MD5 of the server URL, the id and the
  // size, plus ".img". The same id at two sizes therefore gives two files.
  const std::string server = queue_server::md5_hex(fake.navidrome().url);
  const std::vector<fs::path> expected_files = [&] {
    std::vector<fs::path> files = {queue_server::md5_hex("N:" + server + ":co ver:300") + ".img",
                                   queue_server::md5_hex("N:" + server + ":co ver:600") + ".img"};
    std::ranges::sort(files);
    return files;
  }();
  EXPECT_EQ(disk_files(), expected_files);

  // With the memory emptied the disk answers.
  ASSERT_EQ(queue_server::clear_memory(cache), 2u);
  // With memory empty, both sizes are read back from disk, and the fake records no new request.
  for (const std::uint32_t size : {300u, 600u}) {
    const auto image = queue_server::navidrome_cover(cache, sources(fake), "co ver", size);
    ASSERT_TRUE(image.has_value()) << image.error();
  }
  EXPECT_EQ(fake.targets().size(), 2u) << "no new request";

  // Another server's art under the same id is its own entry.
  queue_server::NavConfig other = fake.navidrome();
  // A trailing slash gives a different URL and so a different key. The 404 shows the image cached
  // for the same id under the first URL was not reused.
  other.url += "/";
  EXPECT_EQ(image_bytes(queue_server::navidrome_cover(cache, {.navidrome = other}, "co ver", 300)),
            "failed: HTTP status 404");
}

TEST_F(NavidromeCovers, DiskHitsAreSniffedWithTheJpegFallback) {
  // The first call stores the image on disk. The file is then overwritten with bytes no signature
  // matches, and memory is cleared, so the next read must come from disk.
  const FakeSources fake({{"/nd/rest/getCoverArt", {.type = "image/png", .body = png}}});
  ASSERT_TRUE(queue_server::navidrome_cover(cache, sources(fake), "id", 300).has_value());
  const std::string key = "N:" + queue_server::md5_hex(fake.navidrome().url) + ":id:300";
  common::write_file_atomically(disk.path() / "art-cache" / (queue_server::md5_hex(key) + ".img"), "opaque");
  queue_server::clear_memory(cache);

  const auto image = queue_server::navidrome_cover(cache, sources(fake), "id", 300);
  ASSERT_TRUE(image.has_value()) << image.error();
  EXPECT_EQ((*image)->bytes, "opaque");
  // A disk hit keeps no stored type: unrecognised bytes fall back to image/jpeg.
  EXPECT_EQ((*image)->content_type, "image/jpeg");
  // Still only the first request: the disk answered.
  EXPECT_EQ(fake.targets().size(), 1u);
}

TEST_F(NavidromeCovers, LongImagesAreCutAt4MiB) {
  // 5 MiB plus the header. The result must be exactly the first 4194304 bytes (4 × 1024 × 1024)
  // rather than a failure.
  const std::string huge = png + std::string(5 * 1024 * 1024, 'x');
  const FakeSources fake({{"/nd/rest/getCoverArt", {.type = "image/png", .body = huge}}});
  const auto image = queue_server::navidrome_cover(cache, sources(fake), "big", 2048);
  ASSERT_TRUE(image.has_value()) << image.error();
  EXPECT_EQ((*image)->bytes, huge.substr(0, 4194304));
}

TEST_F(NavidromeCovers, FailuresAreNotCached) {
  const std::pair<Scripted, std::string> cases[] = {
      {{.type = "image/png", .body = ""}, "empty cover"},
      {{.status = 500, .type = "image/png", .body = png}, "HTTP status 500"},
      {{.body = R"({"subsonic-response":{"status":"failed","error":{"code":70,"message":"Cover art not found"}}})"},
       "Cover art not found"},
  };
  for (const auto& [scripted, error] : cases) {
    const FakeSources fake({{"/nd/rest/getCoverArt", scripted}});
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(image_bytes(queue_server::navidrome_cover(cache, sources(fake), "x", 300)), "failed: " + error);
    }
    EXPECT_EQ(requests_to(fake, "/nd/rest/getCoverArt"), 2u) << error;
    // No failure creates the disk directory at all.
    EXPECT_FALSE(fs::exists(disk.path() / "art-cache")) << error;
  }

  const FakeSources fake({{"/nd/rest/getCoverArt", {.type = "image/png", .body = png}}});
  queue_server::ArtSources wrong_password = sources(fake);
  // Same URL, different password. The fake answers with the Subsonic authentication error, which
  // is passed through.
  wrong_password.navidrome->password = "guess";
  EXPECT_EQ(image_bytes(queue_server::navidrome_cover(cache, wrong_password, "x", 300)),
            "failed: Wrong username or password");
  // Sources with only a local link: Navidrome covers need a registered Navidrome configuration.
  EXPECT_EQ(image_bytes(queue_server::navidrome_cover(cache, {.local = fake.local()}, "x", 300)),
            "failed: navidrome not registered");
}

TEST_F(NavidromeCovers, DiskProblemsAreLoggedAndTheImageIsStillServed) {
  const FakeSources fake({{"/nd/rest/getCoverArt", {.type = "image/png", .body = png}}});
  // A regular file sits where the cache directory would go, so creating the directory fails.
  test_support::write_text(disk.path() / "art-cache", "a file where the directory should be");
  ::testing::internal::CaptureStderr();
  const auto image = queue_server::navidrome_cover(cache, sources(fake), "x", 300);
  // Stderr is captured around the call so the logged message can be checked.
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(image.has_value()) << image.error();
  EXPECT_EQ((*image)->bytes, png);
  EXPECT_TRUE(log.starts_with("[jivelantern] art cache mkdir failed: ")) << log;
  // The disk write failed, but the image is still cached in memory under "N:", the URL's MD5, the
  // id and the size.
  EXPECT_TRUE(queue_server::cached_image(cache, "N:" + queue_server::md5_hex(fake.navidrome().url) + ":x:300"));
}

TEST(ArtDiskCache, WritesEvictTheOldestFilesUntilWithinBudget) {
  test_support::TempDir dir;
  // Ages are set relative to now, and eviction removes files in order of their modification time,
  // oldest first.
  const auto now = fs::file_time_type::clock::now();
  const auto put = [&](const std::string& name, std::size_t size, int minutes_old) {
    test_support::write_text(dir.path() / name, std::string(size, 'b'));
    fs::last_write_time(dir.path() / name, now - std::chrono::minutes(minutes_old));
  };
  put("oldest.img", 400, 30);
  put("notes.txt", 300, 20);  // any regular file in the directory counts
  put("older.img", 300, 10);
  // A subdirectory is never counted or removed by eviction.
  fs::create_directory(dir.path() / "sub");

  // 1000 + 250 bytes: deleting the oldest file is enough.
  queue_server::write_disk_entry({dir.path(), 1000}, "first", std::string(250, 'a'));
  EXPECT_FALSE(fs::exists(dir.path() / "oldest.img"));
  EXPECT_TRUE(fs::exists(dir.path() / "notes.txt"));
  EXPECT_TRUE(fs::exists(dir.path() / "older.img"));
  // Entries are found by key, and the file name is derived from "first".
  EXPECT_EQ(queue_server::read_disk_entry(dir.path(), "first"), std::string(250, 'a'));

  // 850 + 600 bytes against a budget of 700: the two older files go, the new entries stay.
  queue_server::write_disk_entry({dir.path(), 700}, "second", std::string(600, 'c'));
  // 850 existing bytes plus 600 new is 1450 against 700. notes.txt and older.img go first.
  EXPECT_FALSE(fs::exists(dir.path() / "notes.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "older.img"));
  EXPECT_TRUE(fs::exists(dir.path() / "sub"));
  EXPECT_EQ(queue_server::read_disk_entry(dir.path(), "second"), std::string(600, 'c'));
  // With those two gone, 250 + 600 = 850 still exceeds 700, so "first" goes too, leaving "second"
  // alone at 600.
  EXPECT_FALSE(queue_server::read_disk_entry(dir.path(), "first").has_value());
  // An entry is written through a ".tmp" file named by the key's MD5, and that file is gone
  // afterwards.
  EXPECT_FALSE(fs::exists(dir.path() / (queue_server::md5_hex("second") + ".tmp")));
}

TEST(ArtClearing, EmptiesMemoryAndDeletesOnlyImageAndTemporaryFiles) {
  test_support::TempDir dir;
  queue_server::ArtCache cache;
  for (const char* key : {"a", "b", "c"}) {
    // Three entries are in memory, so the memory count below is 3.
    queue_server::cache_image(cache, key, std::make_shared<const queue_server::ArtImage>());
  }
  // Only files ending in .img or .tmp are deleted. 1.img, 2.tmp and 3.img give a disk count of 3,
  // while "keep.img.bak" and "keep" stay.
  for (const char* name : {"1.img", "2.tmp", "3.img", "keep.txt", "keep.img.bak", "keep"}) {
    test_support::write_text(dir.path() / name, "x");
  }

  EXPECT_EQ(queue_server::clear_covers(cache, dir.path()), json({{"ok", true}, {"memory", 3}, {"disk", 3}}));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename());
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{"keep", "keep.img.bak", "keep.txt"}));
  // With no disk directory only memory is cleared. It is already empty, so both counts are 0.
  EXPECT_EQ(queue_server::clear_covers(cache, std::nullopt), json({{"ok", true}, {"memory", 0}, {"disk", 0}}));
}

TEST(ArtRoutes, ServeBothSourcesAndClearTheCaches) {
  // Both routes claim image/jpeg while sending PNG and BMP bytes.
  const FakeSources fake({{"/art", {.type = "image/jpeg", .body = png}},
                          {"/nd/rest/getCoverArt", {.type = "image/jpeg", .body = bmp}}});
  test_support::TempDir dir;
  auto listener = http::Server::bind("127.0.0.1", 0);
  ASSERT_TRUE(listener.has_value()) << listener.error();
  const auto server = queue_server::QueueServer::start(std::move(*listener), {.local = fake.local()});
  // A 1 MiB disk cache in the temporary directory, used only by Navidrome covers.
  server->set_art_cache(dir.path(), 1 << 20);
  const std::string base = "http://127.0.0.1:" + std::to_string(server->port());

  // Ids arrive percent-encoded once in the path and reach the sources encoded once.
  const auto local = http::get(base + "/art/local/al%201%2Bx", {});
  // The path segment is decoded and encoded again for the source, so the target carries the id
  // exactly as sent.
  EXPECT_EQ(fake.targets().back(), "/art?id=al%201%2Bx");
  EXPECT_EQ(local->status, 200u);
  EXPECT_EQ(local->header("content-type"), "image/png");
  // Local covers are marked no-store, while Navidrome covers below may be cached for an hour.
  EXPECT_EQ(local->header("cache-control"), "no-store");
  EXPECT_EQ(local->body, png);

  // Before set_nav_config, the Navidrome route answers 400 with a JSON error.
  const auto unregistered = http::get(base + "/art/nd/n1", {});
  EXPECT_EQ(unregistered->status, 400u);
  EXPECT_EQ(unregistered->body, R"({"error":"navidrome not registered"})");

  server->set_nav_config(fake.navidrome());
  // %2F stays encoded on its way to the source, and size=10 is clamped up to 50.
  const auto remote = http::get(base + "/art/nd/n%2F1?size=10", {});
  EXPECT_EQ(remote->status, 200u);
  EXPECT_EQ(remote->header("content-type"), "image/bmp");
  EXPECT_EQ(remote->header("cache-control"), "public, max-age=3600");
  EXPECT_TRUE(fake.targets().back().ends_with("&id=n%2F1&size=50")) << fake.targets().back();

  const auto cleared = http::post(base + "/art/clear", "", "text/plain", {});
  // Memory held two covers, one local and one Navidrome. Disk held only the Navidrome one. The
  // JSON keys come out sorted.
  EXPECT_EQ(cleared->body, R"({"disk":1,"memory":2,"ok":true})");
}

}  // namespace
