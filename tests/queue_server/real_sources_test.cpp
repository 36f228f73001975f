// Guest search and covers against real peers: the local library server scanning a fixture
// folder, and supysonic (a real Subsonic server) behind the test's token adapter.
#include <gtest/gtest.h>

#include <map>

#include "common/files.hpp"
#include "http/client.hpp"
#include "local_server/local_server.hpp"
#include "queue_server/queue_server.hpp"
#include "subsonic_token.hpp"
#include "support/fixture_library.hpp"
#include "support/supysonic.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using common::json;

TEST(RealSources, GuestsSearchBothSourcesAndSeeTheirCovers) {
  if (!test_support::has_supysonic()) {
    GTEST_SKIP() << "supysonic is not installed (apt-get install supysonic python3-waitress)";
  }
  test_support::TempDir dir;
  const fs::path music = dir.path() / "music";
  // Both Glow tracks contain the query word "Lantern" and the song under "Other" does not, so each
  // source should return exactly these two, four results in all.
  test_support::write_song(music / "Lantern Band" / "Glow" / "01.mp3",
                           {.title = "Lantern Glow", .artist = "Lantern Band", .album = "Glow", .track = 1});
  test_support::write_song(music / "Lantern Band" / "Glow" / "02.flac",
                           {.title = "Lantern Dusk", .artist = "Lantern Band", .album = "Glow", .track = 2});
  // The folder's cover.jpg is the album art both sources serve; its bytes are read back just below
  // so every cover fetched through the guest server can be compared with them.
  test_support::write_image(music / "Lantern Band" / "Glow" / "cover.jpg");
  test_support::write_song(music / "Other" / "Quiet" / "01.ogg",
                           {.title = "Quiet Song", .artist = "Other", .album = "Quiet", .track = 1});
  const std::string cover = *common::read_file(music / "Lantern Band" / "Glow" / "cover.jpg");

  const auto local = local_server::LocalServer::start("127.0.0.1", 0);
  ASSERT_TRUE(local.has_value()) << local.error();
  // The local search only finds songs once the library has finished scanning the folder, so the
  // test waits here before any query.
  test_support::scan_and_wait((*local)->library(), music);
  const test_support::Supysonic supysonic(dir.path() / "supysonic", music, "kiosk", "pass word");
  // The queue server authenticates with a salted token, while the supysonic instance here takes
  // only a plain password; the adapter checks the token and forwards each request with p in its
  // place.
  const queue_test::TokenAdapter adapter(supysonic.base(), "kiosk", "pass word");

  auto listener = http::Server::bind("127.0.0.1", 0);
  ASSERT_TRUE(listener.has_value()) << listener.error();
  // The local source comes in through the start config with the library server's port; the
  // Subsonic source is added afterwards with set_nav_config, pointed at the adapter rather than at
  // supysonic itself.
  const auto server =
      queue_server::QueueServer::start(std::move(*listener), {.local = {.enabled = true, .port = (*local)->port()}});
  server->set_nav_config({.url = adapter.base(), .username = "kiosk", .password = "pass word"});
  server->set_art_cache(dir.path() / "art-cache", 268435456);
  const std::string base = "http://127.0.0.1:" + std::to_string(server->port());

  const json songs = json::parse(http::get(base + "/api/search?q=Lantern", {})->body).at("songs");
  ASSERT_EQ(songs.size(), 4u) << songs;
  const std::map<std::string, unsigned> tracks = {{"Lantern Glow", 1}, {"Lantern Dusk", 2}};
  for (std::size_t i = 0; i < songs.size(); ++i) {
    const json& song = songs[i];
    // Local results come first and the Subsonic ones follow, so the first two carry source "local"
    // and the last two "navidrome".
    EXPECT_EQ(song["source"], i < 2 ? "local" : "navidrome") << song;
    ASSERT_TRUE(tracks.contains(song["title"])) << song;
    EXPECT_EQ(song["track"], tracks.at(song["title"])) << song;
    EXPECT_EQ(song["artist"], "Lantern Band") << song;
    EXPECT_EQ(song["album"], "Glow") << song;
    EXPECT_EQ(song["duration"], 1) << song;
    ASSERT_TRUE(song.contains("coverPath")) << song;

    // coverPath is a path on the guest server itself, so it is joined to base; each fetch must
    // come back as the JPEG bytes of the fixture cover, whichever source the song came from.
    const auto image = http::get(base + song["coverPath"].get<std::string>(), {});
    EXPECT_EQ(image->status, 200u) << song;
    EXPECT_EQ(image->header("content-type"), "image/jpeg") << song;
    EXPECT_EQ(image->body, cover) << song;
  }
  EXPECT_NE(songs[0]["title"], songs[1]["title"]);
  EXPECT_NE(songs[2]["title"], songs[3]["title"]);
  // For a local song the cover path is /art/local/ followed by the album id.
  EXPECT_EQ(songs[0]["coverPath"], "/art/local/" + songs[0]["albumId"].get<std::string>());

  // The local server's failure is an error here too, not a cover.
  const auto missing = http::get(base + "/art/local/nothing", {});
  // An unknown local album gives a 400 with a JSON error naming the id, not a placeholder image.
  EXPECT_EQ(missing->status, 400u);
  EXPECT_EQ(missing->body, R"({"error":"no art source for nothing"})");
  // Clearing answers with a count for memory and one for disk; with the cache folder set earlier,
  // the fetches above are expected to leave two and one.
  EXPECT_EQ(json::parse(http::post(base + "/art/clear", "", "text/plain", {})->body),
            json({{"ok", true}, {"memory", 2}, {"disk", 1}}));
}

}  // namespace
