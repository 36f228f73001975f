// GET "/search" and "/rest/search3" over loopback: case-insensitive substring matching on a
// scanned fixture library, the answer shapes, and the limits on a large in-memory library.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/stable_id.hpp"
#include "http/client.hpp"
#include "local_server/local_server.hpp"
#include "support/fixture_library.hpp"
#include "support/temp_dir.hpp"

namespace {

using common::json;
using test_support::song_titled;
using test_support::write_song;

// Fixture for every search test: a fresh server on a loopback port plus a temporary directory.
// Members are destroyed in reverse order of declaration, so the server is torn down before the
// directory.
class SearchTest : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  // Port 0 lets the system choose a free port, and the port is read back through port() whenever a
  // URL is built. The result of start is dereferenced directly.
  std::shared_ptr<local_server::LocalServer> server = *local_server::LocalServer::start("127.0.0.1", 0);

  // Builds the URL from the server's real port. A transport failure is recorded as a non-fatal
  // expectation, and the body is then empty.
  std::string get(const std::string& target) const {
    const auto reply = http::get("http://127.0.0.1:" + std::to_string(server->port()) + target, {});
    EXPECT_TRUE(reply.has_value());
    return reply ? reply->body : "";
  }
  // Parses the whole reply and steps into the searchResult3 object under subsonic-response, so
  // tests compare only the song, album and artist lists and never the envelope fields.
  json search3(const std::string& query) const {
    return json::parse(get("/rest/search3?" + query))["subsonic-response"]["searchResult3"];
  }

  // Collects one string field from each item, keeping answer order. Tests can then compare ordered
  // lists of titles, names or ids, and an ordering difference shows up as a failed comparison.
  static std::vector<std::string> values(const json& items, const char* key) {
    std::vector<std::string> found;
    for (const json& item : items) found.push_back(item[key]);
    return found;
  }
};

// Five songs on disk, each chosen for one matching case: two songs under one artist and album,
// "Rock Band" as an artist beside "Rockband" as an artist, "Hard Rock" as an album name, and an
// artist name starting with a non-ASCII letter.
class SearchFixtureTest : public SearchTest {
 protected:
  // dir belongs to the base class, so it is fully constructed before this path is derived from it.
  std::filesystem::path music = dir.path() / "music";
  local_server::Library library;

  void SetUp() override {
    // Only this song has a genre, a year and a lyrics file beside it. That makes it the one record
    // whose optional fields are all filled, and the expectations below rely on that.
    write_song(music / "Beatles/Abbey/1.mp3", {.title = "Come Together",
                                               .artist = "The Beatles",
                                               .album = "Abbey Road",
                                               .genre = "Rock",
                                               .track = 1,
                                               .year = 1969});
    // Same stem as 1.mp3 in the same folder, which is what gives Come Together the has_lyrics mark
    // expected in the first test.
    test_support::write_text(music / "Beatles/Abbey/1.lrc", "[00:01.00]Here come old flat-top\n");
    write_song(music / "Beatles/Abbey/2.mp3",
               {.title = "Something", .artist = "The Beatles", .album = "Abbey Road", .track = 2});
    // "Rock Band" with a space and "Rockband" without one let the tests tell a spaced query from
    // an unspaced one. The album "Hard Rock" holds "rock" but not "rock band".
    write_song(music / "RockBand/Hard/1.mp3", {.title = "Loud", .artist = "Rock Band", .album = "Hard Rock"});
    write_song(music / "Rockband/Various/1.mp3",
               {.title = "Rock Band Anthem", .artist = "Rockband", .album = "Various"});
    // Only the ASCII letters of the later query %C3%89LAN differ in case from this name. The match
    // therefore needs the percent-encoded UTF-8 bytes decoded before comparison.
    write_song(music / "Elan/Premier/1.mp3", {.title = "Un", .artist = "Élan", .album = "Premier"});
    // The scan installs the library on the server and returns it, so expected ids and durations
    // come from the same data the server answers from. The assert stops the test early if any
    // fixture file was missed.
    library = test_support::scan_and_wait(server->library(), music);
    ASSERT_EQ(library.songs.size(), 5u);
  }
};

// "BEA" appears in no title or album name, only in the artist "The Beatles". It still matches
// there despite the different case, which pulls in both Abbey Road songs, their album and the
// artist.
TEST_F(SearchFixtureTest, NativeSearchAnswersLibraryRecordsInByteOrder) {
  const std::string body = get("/search?q=BEA");
  const json found = json::parse(body);
  const local_server::LocalSong& song = song_titled(library, "Come Together");
  // Expected ids are computed locally from lowercased names. The artist id takes the artist name;
  // the album id takes the artist and album names, so albums with the same name under different
  // artists would differ.
  const std::string artist_id = common::stable_id({"artist", "the beatles"});
  const std::string album_id = common::stable_id({"album", "the beatles", "abbey road"});

  EXPECT_EQ(values(found["songs"], "title"), (std::vector<std::string>{"Come Together", "Something"}))
      << "found through the artist field";
  // Full native record. cover_art repeats the album id, and duration is read from the scanned song
  // because it depends on the bytes write_song produced.
  EXPECT_EQ(found["songs"][0], json({{"id", song.id},
                                     {"title", "Come Together"},
                                     {"artist", "The Beatles"},
                                     {"artist_id", artist_id},
                                     {"album", "Abbey Road"},
                                     {"album_id", album_id},
                                     {"cover_art", album_id},
                                     {"duration", *song.duration},
                                     {"track", 1},
                                     {"year", 1969},
                                     {"genre", "Rock"},
                                     {"suffix", "mp3"},
                                     {"has_lyrics", true}}));
  // Something was written without a genre, so the key is still present with a null value rather
  // than dropped.
  EXPECT_EQ(found["songs"][1]["genre"], nullptr);
  // The album takes year 1969 and genre Rock although only one of its two songs carries them. Its
  // duration is read from library.albums[0], which relies on Abbey Road being first in the scanned
  // album list.
  EXPECT_EQ(found["albums"], json::array({{{"id", album_id},
                                           {"name", "Abbey Road"},
                                           {"artist", "The Beatles"},
                                           {"artist_id", artist_id},
                                           {"song_count", 2},
                                           {"duration", library.albums[0].duration},
                                           {"year", 1969},
                                           {"genre", "Rock"}}}));
  EXPECT_EQ(
      found["artists"],
      json::array({{{"id", artist_id}, {"name", "The Beatles"}, {"album_count", 1}, {"song_count", 2}}}));
  // Checks the raw bytes, which parsed comparisons cannot see: object keys are written in sorted
  // byte order, so "albums" leads and "artist" precedes "artist_id".
  EXPECT_TRUE(body.starts_with(R"({"albums":[{"artist":"The Beatles","artist_id":")")) << body;
}

// "+" and "%20" both decode to a space, while "%2B" is a literal plus that no name contains. "band
// rock" fails because the query must appear as one contiguous substring, not as separate words.
TEST_F(SearchFixtureTest, QueriesMatchWholeSubstringsWithoutTokenising) {
  struct Case {
    std::string query;
    std::vector<std::string> songs, albums, artists;
  };
  // For "rock band", Loud and the album Hard Rock match through their artist, and Rock Band Anthem
  // through its title. For "rockband", Rock Band Anthem and the album Various match only through
  // the artist "Rockband".
  const Case cases[] = {
      {"rock+band", {"Loud", "Rock Band Anthem"}, {"Hard Rock"}, {"Rock Band"}},
      {"Rock%20Band", {"Loud", "Rock Band Anthem"}, {"Hard Rock"}, {"Rock Band"}},
      {"rock%2Bband", {}, {}, {}},
      {"band+rock", {}, {}, {}},
      {"%C3%89LAN", {"Un"}, {"Premier"}, {"Élan"}},
      {"rockband", {"Rock Band Anthem"}, {"Various"}, {"Rockband"}},
  };
  // Song order is library order, which follows the album ids.
  const auto in_library_order = [&](const std::vector<std::string>& titles) {
    // Keeps the scanned library's songs whose titles are listed, in the library's order. Song
    // expectations therefore never hard-code an order, while album and artist lists in the cases
    // already hold their expected order.
    std::vector<std::string> ordered;
    for (const auto& song : library.songs) {
      if (std::ranges::find(titles, song.title) != titles.end()) ordered.push_back(song.title);
    }
    return ordered;
  };
  // Each case is asked on both routes, and both must give the same lists.
  for (const Case& c : cases) {
    const json native = json::parse(get("/search?q=" + c.query));
    EXPECT_EQ(values(native["songs"], "title"), in_library_order(c.songs)) << c.query;
    EXPECT_EQ(values(native["albums"], "name"), c.albums) << c.query;
    EXPECT_EQ(values(native["artists"], "name"), c.artists) << c.query;
    // artistCount=10 is needed because search3 returns no artists when the count is not given.
    const json subsonic = search3("artistCount=10&query=" + c.query);
    EXPECT_EQ(values(subsonic["song"], "title"), in_library_order(c.songs)) << c.query;
    EXPECT_EQ(values(subsonic["album"], "name"), c.albums) << c.query;
    EXPECT_EQ(values(subsonic["artist"], "name"), c.artists) << c.query;
  }
}

// Stars one song, its album and its artist in a single request, so each kind of search result can
// be checked for its mark.
TEST_F(SearchFixtureTest, Search3AnswersSubsonicObjectsWithStarMarks) {
  const local_server::LocalSong& song = song_titled(library, "Something");
  get("/rest/star?id=" + song.id + "&albumId=" + song.album_id.str() + "&artistId=" + song.artist_id.str());

  // artistCount=1 is the smallest count that still lets the single matching artist through. Song
  // index 1 is Something, following Come Together in library order.
  const json found = search3("query=beatles&artistCount=1");
  ASSERT_EQ(found["song"].size(), 2u);
  // The /rest song shape: parent and coverArt both carry the album id, missing year and genre are
  // null, path is an empty string, and starred is a boolean.
  EXPECT_EQ(found["song"][1], json({{"id", song.id},
                                    {"parent", song.album_id},
                                    {"isDir", false},
                                    {"title", "Something"},
                                    {"album", "Abbey Road"},
                                    {"artist", "The Beatles"},
                                    {"artistId", song.artist_id},
                                    {"albumId", song.album_id},
                                    {"coverArt", song.album_id},
                                    {"track", 2},
                                    {"year", nullptr},
                                    {"genre", nullptr},
                                    {"duration", *song.duration},
                                    {"suffix", "mp3"},
                                    {"path", ""},
                                    {"starred", true}}));
  // An unstarred song carries starred as false rather than leaving the key out.
  EXPECT_EQ(found["song"][0]["starred"], false);
  EXPECT_EQ(found["album"][0]["starred"], true);
  // Albums carry created as an empty string.
  EXPECT_EQ(found["album"][0]["created"], "");
  EXPECT_EQ(
      found["artist"],
      json::array({{{"id", song.artist_id}, {"name", "The Beatles"}, {"albumCount", 1}, {"starred", true}}}));

  // With no counts given, artists are left out, while songs and albums use the defaults of 48
  // checked in the limits test.
  const json defaults = search3("query=beatles");
  EXPECT_EQ(defaults["artist"], json::array()) << "no artists unless asked";
  // With no matches, all three keys are still present as empty arrays.
  EXPECT_EQ(search3("query=nothing-like-this"),
            json({{"song", json::array()}, {"album", json::array()}, {"artist", json::array()}}));
}

// A library installed directly, larger than every limit, in a known order.
local_server::Library numbered_library(int songs, int albums, int artists) {
  // Zero-pads to three digits so byte order equals numeric order below 1000. For example,
  // name("s", 7) gives "s007" and name("Song ", 250) gives "Song 250".
  const auto name = [](const char* prefix, int i) {
    std::string digits = std::to_string(i);
    return prefix + std::string(3 - digits.size(), '0') + digits;
  };
  local_server::Library library;
  // Songs differ only in id and title, and share artist "Artist" and album "Album". A title query
  // such as "SONG 25" can therefore match songs only, while an empty query matches every item.
  for (int i = 0; i < songs; ++i) {
    library.songs.push_back({.id = name("s", i),
                             .title = name("Song ", i),
                             .artist = "Artist",
                             .artist_id = "a",
                             .album = "Album",
                             .album_id = "b",
                             .suffix = "mp3"});
  }
  // Albums are b000 upward and artists a000 upward, so each kind's expected ids come from
  // first_ids with its own prefix.
  for (int i = 0; i < albums; ++i) library.albums.push_back({.id = name("b", i), .name = name("Album ", i)});
  for (int i = 0; i < artists; ++i)
    library.artists.push_back({.id = name("a", i), .name = name("Artist ", i)});
  return library;
}

// Installs a 260-song, 130-album, 130-artist library directly, skipping a scan, so the caps can be
// checked against known ids.
TEST_F(SearchTest, LimitsTakeTheFirstMatchesInLibraryOrder) {
  {
    local_server::LibraryState& state = *server->library();
    // The library mutex is held while the generation is read and the library replaced, so no
    // request sees the swap half done. The new generation is one above the installed one.
    std::lock_guard lock(state.library_mutex);
    local_server::Library library = numbered_library(260, 130, 130);
    library.generation = state.library.generation + 1;
    state.library = std::move(library);
  }
  // Repeats numbered_library's zero-padding, so first_ids("s", 3) gives s000, s001 and s002: the
  // first matches in library order.
  const auto first_ids = [](const char* prefix, std::size_t count) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string digits = std::to_string(i);
      ids.push_back(prefix + std::string(3 - digits.size(), '0') + digits);
    }
    return ids;
  };

  // With no q everything matches, and the native route caps songs at 200 and albums and artists at
  // 100 each.
  const json native = json::parse(get("/search"));
  EXPECT_EQ(values(native["songs"], "id"), first_ids("s", 200));
  EXPECT_EQ(values(native["albums"], "id"), first_ids("b", 100));
  EXPECT_EQ(values(native["artists"], "id"), first_ids("a", 100));

  struct Case {
    std::string query;
    std::size_t songs, albums, artists;
  };
  // "%2B3" decodes to "+3" and counts as 3. Counts above the library size return everything,
  // including 250 songs, which is above the native cap. Zero gives none. Non-numeric "x", negative
  // "-1" and fractional "2.5" fall back to the defaults of 48, 48 and 0.
  const Case cases[] = {
      {"", 48, 48, 0},
      {"query=", 48, 48, 0},
      {"songCount=250&albumCount=%2B3&artistCount=129", 250, 3, 129},
      {"songCount=1000&albumCount=1000&artistCount=1000", 260, 130, 130},
      {"songCount=0&albumCount=0", 0, 0, 0},
      {"songCount=x&albumCount=-1&artistCount=2.5", 48, 48, 0},
  };
  for (const Case& c : cases) {
    const json found = search3(c.query);
    EXPECT_EQ(values(found["song"], "id"), first_ids("s", c.songs)) << c.query;
    EXPECT_EQ(values(found["album"], "id"), first_ids("b", c.albums)) << c.query;
    EXPECT_EQ(values(found["artist"], "id"), first_ids("a", c.artists)) << c.query;
  }
  // "SONG+25" decodes to "SONG 25" and matches Song 250 to Song 259 regardless of case, but not
  // Song 025, whose text reads "Song 025". That is ten hits, under the limit of 100.
  EXPECT_EQ(values(search3("query=SONG+25&songCount=100")["song"], "title"),
            (std::vector<std::string>{"Song 250", "Song 251", "Song 252", "Song 253", "Song 254", "Song 255",
                                      "Song 256", "Song 257", "Song 258", "Song 259"}));
}

}  // namespace
