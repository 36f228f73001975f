// The Subsonic read endpoints over loopback against a scanned fixture library: artist index,
// look-ups by id, album lists, genres, music videos and the answers after a rescan.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <set>

#include "common/stable_id.hpp"
#include "common/text.hpp"
#include "http/client.hpp"
#include "local_server/browse_index.hpp"
#include "local_server/local_server.hpp"
#include "local_server/stars.hpp"
#include "support/fixture_library.hpp"
#include "support/temp_dir.hpp"

namespace {

using common::json;
using test_support::song_titled;
using test_support::SongTags;
using test_support::write_song;

// Ids come from lower-cased names through common::stable_id, so a test can compute the id the
// server hands out; "abba" stands for both the "ABBA" and "Abba" tags in the fixture.
std::string artist_id(const std::string& lower_name) { return common::stable_id({"artist", lower_name}); }
// The leading "album" element keys album ids apart from artist ids; the lookup-failure test passes
// one kind of id to the other endpoint and expects it to be unknown.
std::string album_id(const std::string& lower_artist, const std::string& lower_album) {
  return common::stable_id({"album", lower_artist, lower_album});
}

// Members initialise in declaration order: the temp dir exists before music is derived from it,
// and the server is running before SetUp writes files and scans them into it.
class BrowseTest : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  std::filesystem::path music = dir.path() / "music";
  // Port 0 lets the system choose a free port; rest() reads the real one back through
  // server->port().
  std::shared_ptr<local_server::LocalServer> server = *local_server::LocalServer::start("127.0.0.1", 0);
  // The snapshot returned by the latest scan_and_wait; tests that rescan reassign it so that
  // library_album_names and song_titled follow the server.
  local_server::Library library;

  void SetUp() override {
    // The fixture mixes spellings on purpose: ABBA and Abba share one artist and one album, the
    // genres differ only in case, and "Live" and "live" come from different artists.
    write_song(music / "ABBA/Gold/a.mp3", {.title = "Dancing Queen",
                                           .artist = "ABBA",
                                           .album = "Gold",
                                           .genre = "Pop",
                                           .track = 2,
                                           .year = 1992});
    write_song(music / "ABBA/Gold/b.mp3",
               {.title = "Waterloo", .artist = "Abba", .album = "Gold", .genre = "pop", .track = 1});
    // No genre, track or year, so this song sorts after the numbered tracks of Gold.
    write_song(music / "ABBA/Gold/c.mp3", {.title = "Bonus Track", .artist = "ABBA", .album = "Gold"});
    write_song(
        music / "Elan/Premier/a.flac",
        {.title = "Un", .artist = "Élan", .album = "Premier", .genre = "Rock", .track = 1, .year = 2001});
    write_song(music / "Strasse/Eins/a.ogg",
               {.title = "Eins", .artist = "ßtraße", .album = "Eins", .genre = "ROCK", .track = 3});
    write_song(
        music / "Seven/Walk/a.mp3",
        {.title = "Walk", .artist = "7 Seconds", .album = "Walk Together", .genre = "Hip-Hop", .track = 1});
    write_song(music / "Zed/Live/a.mp3",
               {.title = "Intro", .artist = "Zed", .album = "Live", .genre = "hip-hop", .track = 1});
    write_song(music / "Alpha/live/a.mp3",
               {.title = "Opener", .artist = "Alpha", .album = "live", .genre = "Jazz", .track = 1});
    // No tags at all: the artist index files it under "Unknown Artist" and getSong gives null
    // track, year and genre.
    write_song(music / "loose/untagged.mp3");
    // It sits beside Zed/Live/a.mp3, and the music-video answer expects it to carry that song's
    // title, artist, album and id.
    test_support::write_video(music / "Zed/Live/a.mp4", test_support::VideoAudio::aac);
    // With no song beside it, the answer expects artist and title split from the file name "Band -
    // Song" and no album, songId or cover art.
    test_support::write_video(music / "clips/Band - Song.mkv", test_support::VideoAudio::aac);
    library = test_support::scan_and_wait(server->library(), music);
    // Nine audio files give nine songs; the two videos are not counted among them.
    ASSERT_EQ(library.songs.size(), 9u);
  }

  // The inner Subsonic object, or the whole body when it is an error.
  json rest(const std::string& target) const {
    const auto reply =
        http::get("http://127.0.0.1:" + std::to_string(server->port()) + "/rest/" + target, {});
    EXPECT_TRUE(reply.has_value());
    json body = json::parse(reply->body);
    return body.contains("subsonic-response") ? body["subsonic-response"] : body;
  }

  // Keeps the server's order, so tests can check the order as well as the membership.
  std::vector<std::string> album_names(const json& albums) const {
    std::vector<std::string> names;
    for (const json& album : albums) names.push_back(album["name"]);
    return names;
  }
  // Library order as reported by the scan, the reference order for every album list.
  std::vector<std::string> library_album_names() const {
    std::vector<std::string> names;
    for (const auto& album : library.albums) names.push_back(album.name);
    return names;
  }
};

TEST_F(BrowseTest, ArtistsAreIndexedByTheirUpperCasedFirstLetter) {
  const json artists = rest("getArtists")["artists"];
  // The answer reports no ignored articles.
  EXPECT_EQ(artists["ignoredArticles"], "");
  std::vector<std::pair<std::string, std::vector<std::string>>> index;
  for (const json& group : artists["index"]) {
    std::vector<std::string> names;
    for (const json& artist : group["artist"]) names.push_back(artist["name"]);
    index.emplace_back(group["name"], names);
  }
  // É fails the ASCII test and goes to "#", ß fully upper-cases to "SS", and the untagged song
  // lands under "U" as Unknown Artist.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"#", {"Élan"}},                                 // É is not an ASCII letter
      {"7", {"7 Seconds"}}, {"A", {"Abba", "Alpha"}},  // spelled as by the first song in library order (track
                                                       // 1)
      {"SS", {"ßtraße"}},   {"U", {"Unknown Artist"}}, {"Z", {"Zed"}},
  };
  EXPECT_EQ(index, expected);
  // Index 2 is the "A" group; albumCount is 1 because both spellings of the artist share the one
  // Gold album.
  EXPECT_EQ(artists["index"][2]["artist"][0],
            json({{"id", artist_id("abba")}, {"name", "Abba"}, {"albumCount", 1}, {"starred", false}}));
}

TEST(BrowseIndexLetter, FollowsFullUpperCasing) {
  // The cases show the rule: a first character whose full upper casing is ASCII letters or a digit
  // keeps that casing ("ﬀ" gives "FF", "ß" gives "SS"), while é, Ω and ǆ, punctuation and the
  // empty name give "#".
  const std::pair<std::string, std::string> cases[] = {
      {"abba", "A"}, {"ßtraße", "SS"}, {"éclair", "#"}, {"Ωmega", "#"}, {"7 Seconds", "7"},
      {"", "#"},     {"!bang", "#"},   {"ǆungla", "#"}, {"ﬀoo", "FF"},  {"z", "Z"},
  };
  for (const auto& [name, letter] : cases) EXPECT_EQ(local_server::index_letter(name), letter) << name;
}

TEST_F(BrowseTest, ArtistAlbumAndSongAnswers) {
  const std::string gold = album_id("abba", "gold");
  // The duration is read from the scanned album rather than written out, since the test does not
  // fix the decoded lengths of the fixture files.
  const std::uint32_t gold_duration =
      library
          .albums[std::ranges::find(library.albums, gold, &local_server::LocalAlbum::id) -
                  library.albums.begin()]
          .duration;
  // The album takes its artist spelling from the track-1 song, "Abba", and its year from the only
  // Gold song that has one; in getArtist and getAlbum, created is an empty string.
  const json gold_object = {
      {"id", gold},       {"name", "Gold"}, {"artist", "Abba"},          {"artistId", artist_id("abba")},
      {"coverArt", gold}, {"songCount", 3}, {"duration", gold_duration}, {"year", 1992},
      {"genre", "Pop"},   {"created", ""},  {"starred", false}};

  EXPECT_EQ(rest("getArtist?id=" + artist_id("abba"))["artist"],
            json({{"id", artist_id("abba")}, {"name", "Abba"}, {"albumCount", 1}, {"album", {gold_object}}}));

  const json album = rest("getAlbum?id=" + gold)["album"];
  json without_songs = album;
  without_songs.erase("song");
  EXPECT_EQ(without_songs, gold_object);
  std::vector<std::string> titles;
  for (const json& song : album["song"]) titles.push_back(song["title"]);
  // Track 1, then track 2, then the song with no track last.
  EXPECT_EQ(titles, (std::vector<std::string>{"Waterloo", "Dancing Queen", "Bonus Track"}));

  const local_server::LocalSong& queen = song_titled(library, "Dancing Queen");
  // A song keeps its own artist spelling "ABBA" while its artistId is the merged id; path is
  // always sent as an empty string here.
  EXPECT_EQ(rest("getSong?id=" + queen.id)["song"], json({{"id", queen.id},
                                                          {"parent", gold},
                                                          {"isDir", false},
                                                          {"title", "Dancing Queen"},
                                                          {"album", "Gold"},
                                                          {"artist", "ABBA"},
                                                          {"artistId", artist_id("abba")},
                                                          {"albumId", gold},
                                                          {"coverArt", gold},
                                                          {"track", 2},
                                                          {"year", 1992},
                                                          {"genre", "Pop"},
                                                          {"duration", *queen.duration},
                                                          {"suffix", "mp3"},
                                                          {"path", ""},
                                                          {"starred", false}}));
  const json untagged = rest("getSong?id=" + song_titled(library, "untagged").id)["song"];
  // Absent tags come back as null, not as 0 or "".
  EXPECT_EQ(untagged["track"], nullptr);
  EXPECT_EQ(untagged["year"], nullptr);
  EXPECT_EQ(untagged["genre"], nullptr);
}

TEST_F(BrowseTest, LookupFailures) {
  // A video id is not a song id: getSong answers "unknown song" for it.
  const std::string video_id = test_support::video_titled(library, "Song").id;
  // "ID=x" counts as a missing id, so parameter names are case-sensitive; an empty id counts as
  // present but unknown; an unrouted endpoint answers not-found with its path.
  const std::pair<std::string, std::string> cases[] = {
      {"getArtist", "missing id"},
      {"getAlbum", "missing id"},
      {"getSong?ID=x", "missing id"},
      {"getArtist?id=" + album_id("abba", "gold"), "unknown artist"},
      {"getAlbum?id=" + artist_id("abba"), "unknown album"},
      {"getAlbum?id=", "unknown album"},
      {"getSong?id=" + video_id, "unknown song"},
      {"getRandomSongs", "not found: /rest/getRandomSongs"},
  };
  for (const auto& [target, error] : cases) EXPECT_EQ(rest(target), json({{"error", error}})) << target;
}

TEST_F(BrowseTest, AlbumListsPageInLibraryOrderAndDateByPosition) {
  const std::vector<std::string> all = library_album_names();
  ASSERT_EQ(all.size(), 7u);
  // "x=1" gives each type string a query to append to with &; every type, including none, returns
  // library order.
  for (const std::string type :
       {"", "&type=alphabeticalByName", "&type=newest", "&type=recent", "&type=frequent"}) {
    const json albums = rest("getAlbumList2?x=1" + type)["albumList2"]["album"];
    EXPECT_EQ(album_names(albums), all) << type;
    for (std::size_t i = 0; i < albums.size(); ++i) {
      // The created stamp ends in the album's position digit, which stays a single digit only
      // while there are at most ten albums.
      EXPECT_EQ(albums[i]["created"], "2026-08-14T00:00:0" + std::to_string(i) + "Z") << type;
    }
  }

  // Both ends are clamped to the seven albums, e.g. slice(6, 5) covers positions 6 to 7, one
  // album.
  const auto slice = [&](std::size_t from, std::size_t count) {
    return std::vector<std::string>(
        all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())),
        all.begin() + static_cast<std::ptrdiff_t>(std::min(from + count, all.size())));
  };
  // size=0 and offsets at or past 7 give nothing; a non-numeric, negative or overflowing size
  // gives every album; %2B3 decodes to "+3" and is read as 3; a negative offset acts as 0.
  const std::pair<std::string, std::vector<std::string>> pages[] = {
      {"size=2&offset=1", slice(1, 2)},
      {"size=0", {}},
      {"offset=7", {}},
      {"offset=100", {}},
      {"size=abc", all},
      {"size=%2B3", slice(0, 3)},
      {"size=-1", all},
      {"offset=-1&size=2", slice(0, 2)},
      {"size=99999999999999999999", all},
      {"offset=6&size=5", slice(6, 1)},
  };
  for (const auto& [query, names] : pages) {
    EXPECT_EQ(album_names(rest("getAlbumList2?type=alphabeticalByName&" + query)["albumList2"]["album"]),
              names)
        << query;
  }

  // "Rock" matches both the Rock and ROCK tags, and each match keeps the created stamp of its
  // unfiltered position.
  const json rock = rest("getAlbumList2?genre=Rock")["albumList2"]["album"];
  std::set<std::string> rock_names;
  for (const json& album : rock) {
    rock_names.insert(album["name"]);
    const auto position = std::ranges::find(all, album["name"].get<std::string>()) - all.begin();
    EXPECT_EQ(album["created"], "2026-08-14T00:00:0" + std::to_string(position) + "Z")
        << "dated before filtering";
  }
  EXPECT_EQ(rock_names, (std::set<std::string>{"Premier", "Eins"}));
  // An unknown genre gives an empty array, not a missing member.
  EXPECT_EQ(rest("getAlbumList2?genre=Polka")["albumList2"]["album"], json::array());
}

TEST_F(BrowseTest, RandomAlbumListsShuffleEachRequestButKeepSameNamesTogether) {
  const std::vector<std::string> all = library_album_names();
  std::set<std::vector<std::string>> orders;
  // Twenty requests make it very unlikely that every shuffle comes out the same, which the check
  // on orders relies on.
  for (int i = 0; i < 20; ++i) {
    const json albums = rest("getAlbumList2?type=random")["albumList2"]["album"];
    std::vector<std::string> names = album_names(albums);
    std::vector<std::string> sorted = names;
    std::ranges::sort(sorted);
    std::vector<std::string> sorted_all = all;
    std::ranges::sort(sorted_all);
    ASSERT_EQ(sorted, sorted_all);
    for (const json& album : albums) {
      const auto position = std::ranges::find(all, album["name"].get<std::string>()) - all.begin();
      // Stamps follow the album's library position, not its place in the shuffled list.
      EXPECT_EQ(album["created"], "2026-08-14T00:00:0" + std::to_string(position) + "Z");
    }
    // "Live" and "live" share their sort key: adjacent, in library order.
    const auto first_live =
        std::ranges::find_if(names, [](const std::string& n) { return n == "Live" || n == "live"; });
    // The second of the pair must follow the first, so the first cannot be the last entry.
    ASSERT_NE(first_live + 1, names.end());
    const auto library_live =
        std::ranges::find_if(all, [](const std::string& n) { return n == "Live" || n == "live"; });
    // Within the shuffle, the pair keeps its library order.
    EXPECT_EQ(*first_live, *library_live);
    EXPECT_EQ(*(first_live + 1), *(library_live + 1));
    orders.insert(names);
  }
  EXPECT_GT(orders.size(), 1u);
  // size also limits a random list.
  EXPECT_EQ(rest("getAlbumList2?type=random&size=2")["albumList2"]["album"].size(), 2u);
}

// An answer being written holds the library's lists and the star sets for reading only: other
// answers are written meanwhile instead of queueing behind it.
TEST_F(BrowseTest, AnswersAreWrittenSideBySide) {
  // For each endpoint the test holds a read view of the library and the star marks while the
  // request runs; an answer that needed them exclusively would not finish within the five seconds.
  for (const std::string& target : std::vector<std::string>{"getAlbumList2?type=alphabeticalByName", "getArtists", "search3?query=a",
                                   "getAlbum?id=" + library.albums[0].id, "getStarred2"}) {
    auto held = std::make_unique<local_server::LibraryView>(*server->library());
    auto stars = std::make_unique<local_server::StarMarks>(server->stars());
    auto answer = std::async(std::launch::async, [&] { return rest(target); });
    const bool answered_meanwhile = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Releasing both holds before get() lets a blocked answer finish, so a failure shows as a
    // false expectation rather than a hung test.
    stars.reset();
    held.reset();
    EXPECT_TRUE(answered_meanwhile) << target;
    EXPECT_FALSE(answer.get().contains("error")) << target;
  }
}

TEST_F(BrowseTest, GenresGroupAcrossLetterCase) {
  const json genres = rest("getGenres")["genres"]["genre"];
  std::map<std::string, std::pair<int, int>> counts;
  std::vector<int> song_counts;
  for (const json& genre : genres) {
    // Values come back lower-cased: "Pop" and "pop" merge into one genre with 2 songs on 1 album,
    // and hip-hop spans Walk Together and Live.
    counts[genre["value"]] = {genre["songCount"], genre["albumCount"]};
    song_counts.push_back(genre["songCount"]);
  }
  EXPECT_EQ(counts, (std::map<std::string, std::pair<int, int>>{
                        {"pop", {2, 1}}, {"rock", {2, 2}}, {"hip-hop", {2, 2}}, {"jazz", {1, 1}}}));
  // Genres are ordered by song count, highest first.
  EXPECT_TRUE(std::ranges::is_sorted(song_counts, std::greater<>()));
}

TEST_F(BrowseTest, SongsByGenreTakeTheFirstMatchesThenSortByTrack) {
  const auto titles = [&](const std::string& query) {
    const json answer = rest("getSongsByGenre?" + query);
    std::vector<std::string> found;
    for (const json& song : answer["songsByGenre"]["song"]) found.push_back(song["title"]);
    return found;
  };
  // The oracle: library order, first count matches, then a stable sort by track (none last).
  const auto expected = [&](const std::string& genre, std::size_t count) {
    std::vector<local_server::LocalSong> songs;
    for (const auto& song : library.songs) {
      const bool matches = genre.empty() || (song.genre && common::unicode_lower(*song.genre) == genre);
      if (matches && songs.size() < count) songs.push_back(song);
    }
    // The key (no track, track) puts numbered songs in ascending order and untracked ones after
    // them; the stable sort keeps library order among equal keys.
    std::ranges::stable_sort(songs, {}, [](const local_server::LocalSong& s) {
      return std::pair(!s.track.has_value(), s.track.value_or(0));
    });
    std::vector<std::string> found;
    for (const auto& song : songs) found.push_back(song.title);
    return found;
  };
  // A count of 2000 exceeds the library, so every match is kept; HIP-HOP matches the hip-hop tags
  // regardless of case.
  EXPECT_EQ(titles("genre=HIP-HOP"), expected("hip-hop", 2000));
  // Waterloo is track 1 and Dancing Queen track 2; the untracked Gold song has no genre.
  EXPECT_EQ(titles("genre=Pop"), (std::vector<std::string>{"Waterloo", "Dancing Queen"}));
  EXPECT_EQ(titles("x=1"), expected("", 2000));
  EXPECT_EQ(titles("x=1").size(), 9u) << "songs without a genre too";
  // Truncation comes before the sort, e.g. count=1 keeps the first song in library order, not the
  // lowest track number.
  for (std::size_t count = 0; count <= 9; ++count) {
    EXPECT_EQ(titles("count=" + std::to_string(count)), expected("", count)) << count;
  }
  // A non-numeric count sets no limit.
  EXPECT_EQ(titles("count=abc").size(), 9u);
  EXPECT_EQ(titles("genre=polka"), std::vector<std::string>{});
}

TEST_F(BrowseTest, MusicVideosLeaveOutAbsentMembers) {
  const local_server::LocalSong& intro = song_titled(library, "Intro");
  const json videos = rest("getMusicVideos")["musicVideos"]["video"];
  // The clip with no matching song leaves album, songId and coverArt out entirely instead of
  // sending null; coverArt is the linked song's album id.
  EXPECT_EQ(videos, json::array({
                        {{"id", test_support::video_titled(library, "Intro").id},
                         {"title", "Intro"},
                         {"artist", "Zed"},
                         {"album", "Live"},
                         {"songId", intro.id},
                         {"coverArt", intro.album_id},
                         {"suffix", "mp4"}},
                        {{"id", test_support::video_titled(library, "Song").id},
                         {"title", "Song"},
                         {"artist", "Band"},
                         {"suffix", "mkv"}},
                    }));
}

// A scan builds the browse index of the library it installs before it says it is done, so that
// the first browse call after it does not build it (seconds at a hundred thousand songs).
TEST_F(BrowseTest, AScanIsDoneOnceItsBrowseIndexIsBuilt) {
  // Checks under both locks that an index exists and was built from the installed library, so a
  // scan cannot swap either during the check.
  const auto index_is_current = [&] {
    const local_server::LibraryState& state = *server->library();
    const std::shared_lock lists(state.lists_mutex);
    const std::lock_guard lock(state.browse_index.mutex);
    return state.browse_index.index && state.browse_index.index->built_from(state.library);
  };
  EXPECT_TRUE(index_is_current());
  // Removing Zed changes the library, so the rescan has to leave an index built for the new
  // library.
  std::filesystem::remove_all(music / "Zed");
  library = test_support::scan_and_wait(server->library(), music);
  EXPECT_TRUE(index_is_current());
}

TEST_F(BrowseTest, AnswersFollowEveryRescan) {
  const std::string queen = song_titled(library, "Dancing Queen").id;
  EXPECT_EQ(rest("getSong?id=" + queen)["song"]["title"], "Dancing Queen");

  // Same file, same counts, new title: only the library's generation tells the change.
  write_song(
      music / "ABBA/Gold/a.mp3",
      {.title = "Dancing King", .artist = "ABBA", .album = "Gold", .genre = "Pop", .track = 2, .year = 1992});
  // The song keeps its id across the rescan, and getSong gives the new title.
  library = test_support::scan_and_wait(server->library(), music);
  EXPECT_EQ(rest("getSong?id=" + queen)["song"]["title"], "Dancing King");
  // Still four genres: the new title changed no counts.
  EXPECT_EQ(rest("getGenres")["genres"]["genre"].size(), 4u);

  std::filesystem::remove_all(music / "ABBA");
  library = test_support::scan_and_wait(server->library(), music);
  // With ABBA's folder gone, its song and album ids are unknown, and the album list follows the
  // new library order.
  EXPECT_EQ(rest("getSong?id=" + queen), json({{"error", "unknown song"}}));
  EXPECT_EQ(rest("getAlbum?id=" + album_id("abba", "gold")), json({{"error", "unknown album"}}));
  EXPECT_EQ(album_names(rest("getAlbumList2")["albumList2"]["album"]), library_album_names());

  const std::string intro = song_titled(library, "Intro").id;
  // Scanning a folder that does not exist installs an empty library: the artist index is empty and
  // earlier ids are unknown.
  library = test_support::scan_and_wait(server->library(), dir.path() / "missing");
  EXPECT_EQ(rest("getArtists")["artists"]["index"], json::array());
  EXPECT_EQ(rest("getSong?id=" + intro), json({{"error", "unknown song"}}));
}

}  // namespace
