// The star store over loopback: starring and unstarring, the marks in browse answers,
// getStarred2, the stars.json file (format, loading, failures) and its path override.
#include "local_server/stars.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "common/files.hpp"
#include "http/client.hpp"
#include "local_server/local_server.hpp"
#include "support/fixture_library.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using common::json;
using test_support::song_titled;
using test_support::write_song;

// The whole reply to star and unstar: an ok envelope with no payload. It is compared as exact
// bytes, so key order and spacing matter.
constexpr std::string_view empty_envelope =
    R"({"subsonic-response":{"status":"ok","type":"local","version":"1.16.1"}})";

// Three songs in two albums by two artists. The star file sits under data/, which does not exist
// until the first save creates it.
class StarsTest : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  std::filesystem::path music = dir.path() / "music";
  std::filesystem::path star_file = dir.path() / "data" / "stars.json";
  std::shared_ptr<local_server::LocalServer> server = *local_server::LocalServer::start("127.0.0.1", 0);
  local_server::Library library;

  void SetUp() override {
    write_song(music / "Juno/First/1.mp3",
               {.title = "Morning", .artist = "Juno Vale", .album = "First", .track = 1});
    write_song(music / "Juno/First/2.mp3",
               {.title = "Noon", .artist = "Juno Vale", .album = "First", .track = 2});
    write_song(music / "Harbor/Tides/1.mp3", {.title = "Ebb", .artist = "Harbor Lights", .album = "Tides"});
    library = test_support::scan_and_wait(server->library(), music);
  }

  std::string get(const std::string& target) const {
    const auto reply = http::get("http://127.0.0.1:" + std::to_string(server->port()) + target, {});
    EXPECT_TRUE(reply.has_value());
    return reply ? reply->body : "";
  }
  // Parses a /rest reply and returns what lies inside subsonic-response.
  json rest(const std::string& target) const {
    return json::parse(get("/rest/" + target))["subsonic-response"];
  }
  // A read failure yields "<missing>", so a missing file shows up as a readable mismatch.
  std::string file_text() const { return common::read_file(star_file).value_or("<missing>"); }

  // Looks up by name in the scanned copy; each fixture album and artist name occurs once.
  const local_server::LocalAlbum& album_named(const std::string& name) const {
    return *std::ranges::find(library.albums, name, &local_server::LocalAlbum::name);
  }
  const local_server::LocalArtist& artist_named(const std::string& name) const {
    return *std::ranges::find(library.artists, name, &local_server::LocalArtist::name);
  }
};

// The store is bound to the file before any change. The file is written with two-space
// indentation, keys in the order song, album, artist, and no trailing newline.
TEST_F(StarsTest, StarsShowInEveryAnswerAndInTheFile) {
  local_server::open_star_store(server->stars(), star_file);
  const local_server::LocalAlbum& first = album_named("First");
  const local_server::LocalArtist& harbor = artist_named("Harbor Lights");
  const local_server::LocalSong& noon = song_titled(library, "Noon");

  EXPECT_EQ(get("/rest/star?albumId=" + first.id + "&artistId=" + harbor.id), empty_envelope);
  EXPECT_EQ(file_text(), "{\n  \"song\": [],\n  \"album\": [\n    \"" + first.id +
                             "\"\n  ],\n  \"artist\": [\n    \"" + harbor.id + "\"\n  ]\n}");
  EXPECT_EQ(get("/rest/star?id=" + noon.id), empty_envelope);

  // The mark reaches every browse answer: the song itself, an album and its track-2 song Noon, an
  // album inside its artist, and the album list.
  EXPECT_EQ(rest("getSong?id=" + noon.id)["song"]["starred"], true);
  EXPECT_EQ(rest("getSong?id=" + song_titled(library, "Morning").id)["song"]["starred"], false);
  const json album = rest("getAlbum?id=" + first.id)["album"];
  EXPECT_EQ(album["starred"], true);
  EXPECT_EQ(album["song"][1]["starred"], true);
  EXPECT_EQ(rest("getArtist?id=" + first.artist_id)["artist"]["album"][0]["starred"], true);
  EXPECT_EQ(rest("getAlbumList2")["albumList2"]["album"][0]["starred"], true);
  const json artists = rest("getArtists");
  // Every artist in every index group carries starred, and it is true exactly for Harbor Lights.
  for (const json& group : artists["artists"]["index"]) {
    for (const json& artist : group["artist"])
      EXPECT_EQ(artist["starred"], artist["id"] == harbor.id) << artist;
  }
  // The song list by genre still answers all three songs while stars are set.
  EXPECT_EQ(rest("getSongsByGenre")["songsByGenre"]["song"].size(), 3u);

  // A starred song is listed with exactly the record getSong gives for it.
  const json starred = rest("getStarred2")["starred2"];
  EXPECT_EQ(starred["song"],
            json::array({json::parse(get("/rest/getSong?id=" + noon.id))["subsonic-response"]["song"]}));
  EXPECT_EQ(starred["album"].size(), 1u);
  EXPECT_EQ(starred["album"][0]["id"], first.id);
  EXPECT_EQ(starred["album"][0]["created"], "");
  EXPECT_EQ(
      starred["artist"],
      json::array({{{"id", harbor.id}, {"name", "Harbor Lights"}, {"albumCount", 1}, {"starred", true}}}));

  // One unstar request clears all three kinds, and the file is rewritten with three empty arrays.
  EXPECT_EQ(get("/rest/unstar?id=" + noon.id + "&albumId=" + first.id + "&artistId=" + harbor.id),
            empty_envelope);
  EXPECT_EQ(rest("getStarred2")["starred2"],
            json({{"song", json::array()}, {"album", json::array()}, {"artist", json::array()}}));
  EXPECT_EQ(file_text(), "{\n  \"song\": [],\n  \"album\": [],\n  \"artist\": []\n}");
}

// Of a repeated id parameter only the last value is used. Every star or unstar request rewrites
// the file, even one that changes nothing or names no id.
TEST_F(StarsTest, EveryChangeRequestSavesEvenWithoutAChange) {
  local_server::open_star_store(server->stars(), star_file);
  get("/rest/star?id=orphan&id=kept");
  const std::string before = file_text();
  EXPECT_NE(before.find("\"kept\""), std::string::npos);
  EXPECT_EQ(before.find("\"orphan\""), std::string::npos) << "the last value of a parameter counts";

  // The inode is taken before the loop so each rewrite can be told apart from the one before it.
  struct stat old_stat {};
  ASSERT_EQ(::stat(star_file.c_str(), &old_stat), 0);
  for (const std::string target : {"/rest/unstar?id=not-starred", "/rest/star?id=kept", "/rest/star"}) {
    EXPECT_EQ(get(target), empty_envelope) << target;
    struct stat new_stat {};
    ASSERT_EQ(::stat(star_file.c_str(), &new_stat), 0);
    // A new inode with the same text shows the file was replaced by a new one rather than edited
    // in place.
    EXPECT_NE(new_stat.st_ino, old_stat.st_ino) << target << ": replaced by a new file";
    EXPECT_EQ(file_text(), before) << target;
    // Each target is compared against the write made by the previous one.
    old_stat = new_stat;
  }
  // "kept" stays in the file, but getStarred2 lists only ids found in the current library.
  EXPECT_EQ(rest("getStarred2")["starred2"]["song"], json::array())
      << "ids outside the library are not listed";
}

// Eight clients each star ten distinct ids, giving 80 in all. After the joins the file must hold
// every one, so no older snapshot may be saved after a newer one.
TEST_F(StarsTest, ConcurrentChangesAllReachTheFile) {
  local_server::open_star_store(server->stars(), star_file);
  std::vector<std::thread> clients;
  for (int client = 0; client < 8; ++client) {
    clients.emplace_back([&, client] {
      for (int i = 0; i < 10; ++i) get("/rest/star?id=" + std::to_string(client) + "-" + std::to_string(i));
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(local_server::parse_star_file(file_text())->songs.size(), 80u) << "the newest snapshot lands last";
}

// After the Harbor folder is removed and rescanned, Tides is no longer in the library, so
// getStarred2 hides it. Its id stays in the file, because a rescan does not prune stars.
TEST_F(StarsTest, StarsOfRemovedItemsStayInTheFile) {
  local_server::open_star_store(server->stars(), star_file);
  const std::string tides = album_named("Tides").id;
  get("/rest/star?albumId=" + tides);
  std::filesystem::remove_all(music / "Harbor");
  library = test_support::scan_and_wait(server->library(), music);

  EXPECT_EQ(rest("getStarred2")["starred2"]["album"], json::array());
  EXPECT_EQ(local_server::parse_star_file(file_text())->albums, std::unordered_set<std::string>{tides});
}

// Without open_star_store the changes live only in memory and are still listed. Nothing is
// written, so data/ is never created.
TEST_F(StarsTest, WithoutAFileStarsStayInMemory) {
  const local_server::LocalSong& ebb = song_titled(library, "Ebb");
  EXPECT_EQ(get("/rest/star?id=" + ebb.id), empty_envelope);
  EXPECT_EQ(rest("getStarred2")["starred2"]["song"][0]["id"], ebb.id);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));
}

// An object is read by its song, album and artist keys, ignoring other keys. An array must have
// exactly three string arrays in that order. Invalid JSON, empty text, a non-array value, a
// non-string entry or a two-element array all yield empty sets.
TEST_F(StarsTest, LoadingToleratesAnyFile) {
  struct Case {
    std::string text;
    std::unordered_set<std::string> songs, albums, artists;
  };
  const Case cases[] = {
      {R"({"album": ["x"]})", {}, {"x"}, {}},
      {R"({"artist": ["z"], "other": 5, "song": ["a", "b"], "album": []})", {"a", "b"}, {}, {"z"}},
      {R"([["a"], ["x"], ["z"]])", {"a"}, {"x"}, {"z"}},
      {"{not json", {}, {}, {}},
      {"", {}, {}, {}},
      {R"({"song": "a"})", {}, {}, {}},
      {R"({"song": [1]})", {}, {}, {}},
      {R"([["a"], ["x"]])", {}, {}, {}},
      {R"("text")", {}, {}, {}},
  };
  for (const Case& c : cases) {
    common::write_file_atomically(star_file, c.text);
    // A fresh store for each case, so no set carries over between cases. The file path is kept
    // even when the content is rejected.
    local_server::StarStore store;
    local_server::open_star_store(store, star_file);
    EXPECT_EQ(store.sets.songs, c.songs) << c.text;
    EXPECT_EQ(store.sets.albums, c.albums) << c.text;
    EXPECT_EQ(store.sets.artists, c.artists) << c.text;
    EXPECT_EQ(store.file, star_file);
  }
  // A file in a directory that does not exist opens without error and with empty sets.
  local_server::StarStore missing;
  local_server::open_star_store(missing, dir.path() / "nowhere" / "stars.json");
  EXPECT_TRUE(missing.sets.songs.empty());
}

// An invalid file is moved aside to a name starting with stars.json.bad-, and stderr reports that
// path. The next change writes a fresh file holding only the new star.
TEST_F(StarsTest, AnInvalidFileIsKeptBesideAndReplacedByTheNextChange) {
  common::write_file_atomically(star_file, "{not json");
  testing::internal::CaptureStderr();
  local_server::open_star_store(server->stars(), star_file);
  const std::string log = testing::internal::GetCapturedStderr();
  get("/rest/star?artistId=y");
  EXPECT_EQ(file_text(), "{\n  \"song\": [],\n  \"album\": [],\n  \"artist\": [\n    \"y\"\n  ]\n}");

  std::vector<std::filesystem::path> kept;
  for (const auto& entry : std::filesystem::directory_iterator(star_file.parent_path())) {
    // The suffix after "bad-" is not fixed, so entries are matched by prefix, and exactly one must
    // exist.
    if (entry.path().filename().string().starts_with("stars.json.bad-")) kept.push_back(entry.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(common::read_file(kept[0]), "{not json");
  EXPECT_NE(log.find("kept as " + kept[0].string()), std::string::npos) << log;
}

// The save fails because the parent path is a regular file. The reply is still the ok envelope,
// one stderr line reports the path followed by the error text, and the change stays in memory.
TEST_F(StarsTest, SaveFailuresAreLoggedAndTheAnswerStaysOk) {
  // A parent that is a regular file stops the write even for root.
  common::write_file_atomically(dir.path() / "blocker", "x");
  const std::filesystem::path target = dir.path() / "blocker" / "stars.json";
  local_server::open_star_store(server->stars(), target);
  const local_server::LocalSong& ebb = song_titled(library, "Ebb");

  testing::internal::CaptureStderr();
  const std::string answer = get("/rest/star?id=" + ebb.id);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, empty_envelope);
  const std::string prefix = "[jivelantern] star DB save failed (" + target.string() + "): ";
  EXPECT_TRUE(log.starts_with(prefix)) << log;
  // At least two characters must follow the prefix.
  EXPECT_GT(log.size(), prefix.size() + 1) << "names the error";
  EXPECT_EQ(rest("getStarred2")["starred2"]["song"][0]["id"], ebb.id) << "the change stays in memory";
}

// star_file_path joins the data directory with stars.json when the variable is unset or empty.
// Otherwise the given path is used as is, except that a value containing a non-UTF-8 byte falls
// back to the default.
TEST(StarFilePath, EnvironmentOverridesTheDataDirectory) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "/data/stars.json"},
      {"", "/data/stars.json"},
      {"/elsewhere/my-stars.json", "/elsewhere/my-stars.json"},
      {"/bad/\xff.json", "/data/stars.json"},
  };
  for (const auto& [value, path] : cases) {
    // A new ScopedEnv per case, so each value is applied on its own. nullopt stands for the
    // variable being unset.
    test_support::ScopedEnv env;
    env.set("JIVELANTERN_STAR_DB", value);
    EXPECT_EQ(local_server::star_file_path("/data"), path) << value.value_or("(unset)");
  }
}

}  // namespace
