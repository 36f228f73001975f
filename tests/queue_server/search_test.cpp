// Guest search over loopback: a fake local library server and a fake Subsonic server that
// checks token authentication.
#include <gtest/gtest.h>

#include <chrono>

#include "fake_sources.hpp"
#include "http/client.hpp"
#include "queue_server/md5.hpp"
#include "queue_server/search.hpp"

namespace {

using common::json;
using queue_test::FakeSources;
using queue_test::Scripted;
using namespace std::chrono_literals;

// The reply shape of the local library server: an object whose "songs" holds the list.
std::string local_answer(const json& songs) { return json{{"songs", songs}}.dump(); }

// result names the key under subsonic-response, so a test can answer with other Subsonic result
// types than searchResult3.
std::string subsonic_answer(const json& songs, const char* result = "searchResult3") {
  return json{{"subsonic-response", {{"status", "ok"}, {"version", "1.16.1"}, {result, {{"song", songs}}}}}}.dump();
}

// Songs whose ids are prefix plus index, "L0", "L1" and so on, so the order of results can be
// checked by id.
json numbered_songs(const std::string& prefix, int count) {
  json songs = json::array();
  for (int i = 0; i < count; ++i) songs.push_back({{"id", prefix + std::to_string(i)}, {"title", "t"}});
  return songs;
}

queue_server::SearchSources both(const FakeSources& fake) {
  return {.local = fake.local(), .navidrome = fake.navidrome()};
}

// Collects the ids in order; at() throws when "songs" is missing, which fails the test.
std::vector<std::string> ids(const json& answer) {
  std::vector<std::string> found;
  for (const json& song : answer.at("songs")) found.push_back(song.at("id"));
  return found;
}

// Known MD5 digests of three inputs; md5_hex computes the token the Subsonic request carries.
TEST(SubsonicToken, Md5MatchesReferenceDigests) {
  EXPECT_EQ(queue_server::md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(queue_server::md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(queue_server::md5_hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
}

// Empty and whitespace-only queries answer an empty list without a single request, which the empty
// target log confirms.
TEST(GuestSearch, BlankQueriesAskNoSource) {
  const FakeSources fake({});
  for (const char* query : {"", "   ", "\t\n "}) {
    EXPECT_EQ(queue_server::search_sources(query, both(fake)), json({{"songs", json::array()}})) << query;
  }
  EXPECT_TRUE(fake.targets().empty());
}

// Local fields are renamed from snake_case, coverArt is taken from album_id rather than cover_art,
// and year, genre and has_lyrics are dropped. A non-string title becomes "", a null artist
// "Unknown Artist", and a fractional duration, a negative track and a duration of 4294967296 are
// dropped while a track of 4294967295 is kept; a non-object entry still yields a song with empty
// id and title.
TEST(GuestSearch, LocalSongsBecomeResultObjects) {
  const json songs = json::array({
      {{"id", "a1"}, {"title", "Song"}, {"artist", "Artist"}, {"artist_id", "ar1"}, {"album", "Album"},
       {"album_id", "al 1"}, {"cover_art", "ignored"}, {"duration", 245}, {"track", 3}, {"year", 1999},
       {"genre", "Rock"}, {"has_lyrics", false}},
      {{"id", "b"}, {"title", 5}, {"artist", nullptr}, {"album", ""}, {"duration", 245.7}, {"track", -1}},
      {{"id", "c"}, {"title", "Big"}, {"duration", 4294967296LL}, {"track", 4294967295LL}},
      "not an object",
  });
  const FakeSources fake({{"/search", {.body = local_answer(songs)}}});
  // The query is trimmed and percent-encoded byte by byte, so a space becomes %20, & %26, / %2F
  // and the UTF-8 "ä" %C3%A4.
  const json answer = queue_server::search_sources("  Beatles & Co/ä ", {.local = fake.local()});

  EXPECT_EQ(answer, json::parse(R"({"songs":[
    {"album":"Album","albumId":"al 1","artist":"Artist","artistId":"ar1","coverArt":"al 1",
     "coverPath":"/art/local/al%201","duration":245,"id":"a1","source":"local","title":"Song","track":3},
    {"album":"","artist":"Unknown Artist","id":"b","source":"local","title":""},
    {"artist":"Unknown Artist","id":"c","source":"local","title":"Big","track":4294967295},
    {"artist":"Unknown Artist","id":"","source":"local","title":""}]})"));
  EXPECT_EQ(fake.targets(), std::vector<std::string>{"/search?q=Beatles%20%26%20Co%2F%C3%A4"});
}

TEST(GuestSearch, NavidromeIsAskedWithATokenAndFollowsTheLocalResults) {
  const json songs = json::array({
      {{"id", "n1"}, {"title", "Far"}, {"artist", "Band"}, {"artistId", "r1"}, {"album", "LP"}, {"albumId", "l1"},
       {"coverArt", "al-1 x"}, {"duration", 200}, {"track", 1}, {"isDir", false}},
      {{"id", "n2"}, {"title", "Bare"}},
  });
  const FakeSources fake({{"/search", {.body = local_answer(numbered_songs("L", 1))}},
                          {"/nd/rest/search3", {.body = subsonic_answer(songs)}}});
  const json answer = queue_server::search_sources("far away", both(fake));

  ASSERT_EQ(ids(answer), (std::vector<std::string>{"L0", "n1", "n2"}));
  // A Subsonic song keeps its camelCase fields, gets coverPath /art/nd/ plus its encoded coverArt,
  // and loses isDir.
  EXPECT_EQ(answer["songs"][1], json::parse(R"({"album":"LP","albumId":"l1","artist":"Band","artistId":"r1",
    "coverArt":"al-1 x","coverPath":"/art/nd/al-1%20x","duration":200,"id":"n1","source":"navidrome",
    "title":"Far","track":1})"));
  EXPECT_EQ(answer["songs"][2],
            json::parse(R"({"artist":"Unknown Artist","id":"n2","source":"navidrome","title":"Bare"})"));

  const std::vector<std::string> targets = fake.targets();
  ASSERT_EQ(targets.size(), 2u);
  const std::string& target = targets[1];
  // The Subsonic request comes second, after the local one, and starts with the encoded user and
  // the token; the salt sits between them, so only its shape is checked.
  ASSERT_TRUE(target.starts_with("/nd/rest/search3?u=dj%20user&t=")) << target;
  EXPECT_TRUE(target.ends_with(
      "&v=1.16.1&c=jivelantern&f=json&query=far%20away&songCount=40&artistCount=0&albumCount=0"))
      << target;
  const std::string salt = queue_test::query_of(target).at("s");
  EXPECT_GE(salt.size(), 15u);
  EXPECT_EQ(salt.find_first_not_of("0123456789abcdef"), std::string::npos) << salt;
}

// Local gives 30 songs and Subsonic 40, but each is cut to 25, so the 50 results run L0..L24 then
// N0..N24.
TEST(GuestSearch, EachSourceGivesAtMost25Songs) {
  const FakeSources fake({{"/search", {.body = local_answer(numbered_songs("L", 30))}},
                          {"/nd/rest/search3", {.body = subsonic_answer(numbered_songs("N", 40))}}});
  const std::vector<std::string> found = ids(queue_server::search_sources("t", both(fake)));
  ASSERT_EQ(found.size(), 50u);
  EXPECT_EQ(found[24], "L24");
  EXPECT_EQ(found[25], "N0");
  EXPECT_EQ(found[49], "N24");
}

TEST(GuestSearch, UnexpectedSubsonicAnswersContributeNothing) {
  const json one = numbered_songs("N", 1);
  // Only searchResult3 and the older searchResult are read; other result keys, a song that is not
  // a list, a missing subsonic-response, an HTTP 500 even with a good body, and HTML each give
  // nothing.
  const std::pair<Scripted, std::size_t> cases[] = {
      {{.body = subsonic_answer(one, "searchResult")}, 1},  // the older search answer
      {{.body = subsonic_answer(one, "searchResult2")}, 0},
      {{.body = json{{"subsonic-response", {{"searchResult3", {{"song", "n1"}}}}}}.dump()}, 0},
      {{.body = json{{"searchResult3", {{"song", one}}}}.dump()}, 0},
      {{.status = 500, .body = subsonic_answer(one)}, 0},
      {{.type = "text/html", .body = "<html>not json</html>"}, 0},
  };
  for (const auto& [scripted, expected] : cases) {
    const FakeSources fake({{"/nd/rest/search3", scripted}});
    EXPECT_EQ(queue_server::search_sources("x", {.navidrome = fake.navidrome()})["songs"].size(), expected)
        << scripted.body;
  }
  const FakeSources fake({{"/nd/rest/search3", {.body = subsonic_answer(one)}}});
  queue_server::NavConfig wrong_password = fake.navidrome();
  wrong_password.password = "guess";
  // The fake checks the token, so a wrong password gets an error answer and the search returns an
  // empty list rather than failing.
  EXPECT_EQ(queue_server::search_sources("x", {.navidrome = wrong_password})["songs"], json::array());
}

TEST(GuestSearch, AFailingSourceLeavesTheOtherOnesResults) {
  const Scripted slow = {.body = subsonic_answer(numbered_songs("N", 2)), .delay = 2s};
  const FakeSources slow_navidrome({{"/search", {.body = local_answer(numbered_songs("L", 2))}},
                                    {"/nd/rest/search3", slow}});
  queue_server::SearchSources sources = both(slow_navidrome);
  // The slow source takes 2 s against a 300 ms timeout; the local songs still come back and the
  // whole search ends well under 1500 ms, so the slow source is abandoned, not awaited.
  sources.timeout = 300ms;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ids(queue_server::search_sources("x", sources)), (std::vector<std::string>{"L0", "L1"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);

  // A 500, an error object, songs that are not an array, and truncated JSON each leave only the
  // Subsonic result.
  const Scripted broken_local_answers[] = {
      {.status = 500, .body = local_answer(numbered_songs("L", 1))},
      {.body = R"({"error":"scan running"})"},
      {.body = R"({"songs":{"id":"L0"}})"},
      {.body = "[1,2"},
  };
  for (const Scripted& local : broken_local_answers) {
    const FakeSources fake(
        {{"/search", local}, {"/nd/rest/search3", {.body = subsonic_answer(numbered_songs("N", 1))}}});
    EXPECT_EQ(ids(queue_server::search_sources("x", both(fake))), std::vector<std::string>{"N0"}) << local.body;
  }

  // Nothing listens on these ports once the fake is gone.
  queue_server::SearchSources gone;
  {
    const FakeSources fake({});
    gone = both(fake);
  }
  // Both sources point at ports that are closed once the fake is gone, so the search finds nothing
  // and returns an empty list rather than failing.
  EXPECT_EQ(queue_server::search_sources("x", gone)["songs"], json::array());
}

TEST(GuestSearch, TheRouteAsksTheServersRegisteredSources) {
  const FakeSources fake({{"/search", {.body = local_answer(numbered_songs("L", 1))}},
                          {"/nd/rest/search3", {.body = subsonic_answer(numbered_songs("N", 1))}}});
  auto listener = http::Server::bind("127.0.0.1", 0);
  ASSERT_TRUE(listener.has_value()) << listener.error();
  // The server starts with only the local source; set_nav_config adds Subsonic later without a
  // restart.
  const auto server = queue_server::QueueServer::start(std::move(*listener), {.local = fake.local()});
  const std::string search = "http://127.0.0.1:" + std::to_string(server->port()) + "/api/search?q=a+b%21";

  EXPECT_EQ(ids(json::parse(http::get(search, {})->body)), std::vector<std::string>{"L0"});
  server->set_nav_config(fake.navidrome());
  const auto reply = http::get(search, {});
  EXPECT_EQ(reply->header("content-type"), "application/json");
  EXPECT_EQ(ids(json::parse(reply->body)), (std::vector<std::string>{"L0", "N0"}));
  // The route decodes "+" as a space and passes the query on re-encoded, so "a+b%21" reaches the
  // local server as "a%20b%21".
  EXPECT_EQ(fake.targets().front(), "/search?q=a%20b%21");
  // Without a q parameter the route answers an empty song list.
  EXPECT_EQ(http::get(search.substr(0, search.find('?')), {})->body, R"({"songs":[]})");
}

}  // namespace
