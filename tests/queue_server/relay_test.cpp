// The queue relay through the guest server's routes: publishing and reading the snapshot, guests'
// adds and controls with their checks and box limits, and the kiosk's drains.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "guest_server.hpp"

namespace {

using common::json;
using guest_test::call;

class RelayTest : public ::testing::Test {
 protected:
  std::shared_ptr<queue_server::QueueServer> server = guest_test::start_guest_server();
  // token is declared after server, and members are initialised in declaration order, so server
  // already exists when mint is called.
  std::string token = server->tokens().mint("192.168.1.20");

  // The error text, or "" when the answer was {"ok":true}.
  std::string add(const json& body, const std::string& client = "192.168.1.20") {
    // add always sends valid JSON because the body is dumped; add_text sends the text as written
    // so malformed bodies can be tried.
    return outcome(guest_test::guest_post(*server, "/api/queue/add", body.dump(), token, client));
  }
  std::string add_text(const std::string& body) {
    return outcome(guest_test::guest_post(*server, "/api/queue/add", body, token));
  }
  std::string control(const std::string& body, const std::string& client = "192.168.1.20") {
    return outcome(guest_test::guest_post(*server, "/api/control", body, token, client));
  }
  std::string publish(const std::string& body) { return outcome(call(*server, "POST", "/api/state", body)); }
  // Reading /api/pending or /api/controls drains that box, as the full-box test shows, so each
  // read sees only what arrived since the previous one.
  json get(const std::string& target) { return json::parse(call(*server, "GET", target).body); }

  // Returns "" only for status 200 with exactly {"ok":true}; any other answer must be a 400, and
  // its "error" text is returned, falling back to the whole body when the field is absent.
  static std::string outcome(const guest_test::Answer& answer) {
    const json body = json::parse(answer.body);
    if (answer.status == 200 && body == json{{"ok", true}}) return "";
    EXPECT_EQ(answer.status, 400u) << answer.body;
    return body.value("error", answer.body);
  }
};

TEST_F(RelayTest, AddsAreCheckedAndTheGuestNameBecomesAddedBy) {
  // Each pair is a body and the error it must get; an error ending in ": " is only a prefix, since
  // the parser's own message follows. A missing or wrong-typed song gets the shape error, but a
  // body with no song at all, a duplicate top-level key, a number too large for a double, a
  // non-string name, a top-level array or truncated text are refused as bad JSON.
  const std::pair<std::string, std::string> refused[] = {
      {R"({"song":"Yesterday"})", "song must have id + title"},
      {R"({"song":42,"name":"Ann"})", "song must have id + title"},
      {R"({"song":null})", "song must have id + title"},
      {R"({"song":{"id":"1"}})", "song must have id + title"},
      {R"({"song":{"id":1,"title":"T"}})", "song field \"id\" must be a string"},
      {R"({"song":{"id":"1","title":["T"]}})", "song field \"title\" must be a string"},
      {R"({"song":{"id":"1","title":"T","artist":{"name":"A"}}})", "song field \"artist\" must be a string"},
      {R"({"song":{"id":"1","title":"T","duration":"3:30"}})", "song field \"duration\" must be a number"},
      {R"({"song":{"id":"1","title":"T","track":true}})", "song field \"track\" must be a number"},
      {R"({"song":{"id":"1","title":"T","duration":1e999}})", "bad JSON: "},
      {R"({"song":{"id":"1","title":")" + std::string(513, 'x') + R"("}})",
       "song field \"title\" is longer than 512 bytes"},
      {R"({"song":{"id":"1","title":null},"name":"Ann"})", "song must have id + title"},
      {R"({"name":"Ann"})", "bad JSON: "},
      {R"({"song":{"id":"1","title":"T"},"song":{"id":"2","title":"U"}})", "bad JSON: "},
      {R"({"song":{"id":"1","title":"T"},"name":7})", "bad JSON: "},
      {R"([{"song":{"id":"1","title":"T"}}])", "bad JSON: "},
      {R"({"song":{"id":"1","title":"T"})", "bad JSON: "},
      {"", "bad JSON: "},
  };
  for (const auto& [body, error] : refused) {
    const std::string got = add_text(body);
    EXPECT_TRUE(error.ends_with(": ") ? got.starts_with(error) : got == error) << body << " -> " << got;
  }
  // Nothing reaches the pending box from a refused add, so this first read is empty.
  EXPECT_EQ(get("/api/pending"), json({{"songs", json::array()}})) << "refused adds leave nothing behind";

  // Empty id and title are accepted: only the presence and the string type of the two fields are
  // checked.
  EXPECT_EQ(add({{"song", {{"id", ""}, {"title", ""}}}}), "");
  // A name of only whitespace counts as no name, so the guest is recorded by address, and the
  // guest's own "addedBy" is dropped.
  EXPECT_EQ(add({{"song", {{"id", "a"}, {"title", "A"}, {"addedBy", "sent"}}}, {"name", " \t "}}), "");
  // The name is trimmed to "Ann Lee" and becomes both addedBy and the "name:" guest key; the extra
  // song field is dropped.
  EXPECT_EQ(add({{"song", {{"id", "b"}, {"title", "B"}, {"addedBy", "sent"}, {"extra", {1, 2}}}},
                 {"name", "  Ann Lee "}}),
            "");
  // A duplicate key inside the song is accepted because that field is dropped anyway, unlike a
  // duplicate top-level key; a null name counts as no name and unknown top-level fields are
  // ignored.
  EXPECT_EQ(add_text(R"({"song":{"id":"c","title":"C","x":1,"x":2},"name":null,"unknown":true})"), "");
  // Every field the page sends is kept here except bitRate, which the stored song below lacks.
  EXPECT_EQ(add({{"song",
                  {{"id", "d"}, {"source", "local"}, {"title", "D"}, {"artist", "Art"}, {"artistId", "ar"},
                   {"album", "Al"}, {"albumId", "al"}, {"coverArt", "c"}, {"coverPath", "/art/local/c"},
                   {"duration", 215.5}, {"track", 3}, {"bitRate", 320}}}}),
            "");
  // Only the song fields the guest page sends are kept: nothing else, not even "addedBy"; the
  // server adds who the guest is (here without a page id: the name, else the address).
  EXPECT_EQ(get("/api/pending")["songs"], json::parse(R"([
      {"id":"","title":"","guest":"address:192.168.1.20"},
      {"id":"a","title":"A","guest":"address:192.168.1.20"},
      {"addedBy":"Ann Lee","id":"b","title":"B","guest":"name:Ann Lee"},
      {"id":"c","title":"C","guest":"address:192.168.1.20"},
      {"album":"Al","albumId":"al","artist":"Art","artistId":"ar","coverArt":"c","coverPath":"/art/local/c",
       "duration":215.5,"id":"d","source":"local","title":"D","track":3,"guest":"address:192.168.1.20"}])"));
}

// Actions that need no value are stored with value null, and a value sent anyway is kept; the
// value's type is never checked, so set_volume takes "loud". A null value counts as missing for
// seek, set_volume and remove, action names are case-sensitive, and the optional "id" must be a
// string of at most 512 bytes.
TEST_F(RelayTest, ControlsAreCheckedAndStoredWithTheirValue) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"action":"play_pause"})", ""},
      {R"({"action":"next","value":"ignored"})", ""},
      {R"({"action":"prev"})", ""},
      {R"({"action":"toggle_mute"})", ""},
      {R"({"action":"star"})", ""},
      {R"({"action":"seek","value":93})", ""},
      {R"({"action":"set_volume","value":"loud"})", ""},
      {R"({"action":"remove","value":0})", ""},
      {R"({"action":"remove","value":2,"id":"song-7"})", ""},
      {R"({"action":"remove","value":2,"id":7})", "bad JSON: field \"id\" must be a string"},
      {R"({"action":"remove","value":2,"id":")" + std::string(513, 'x') + R"("})",
       "bad JSON: field \"id\" is longer than 512 bytes"},
      {R"({"action":"seek"})", "control seek requires a value"},
      {R"({"action":"set_volume","value":null})", "control set_volume requires a value"},
      {R"({"action":"remove"})", "control remove requires a value"},
      {R"({"action":"shuffle"})", "unknown control action: shuffle"},
      {R"({"action":"Next"})", "unknown control action: Next"},
      {R"({"value":1})", "bad JSON: "},
      {R"({"action":3})", "bad JSON: "},
      {R"({"action":"next","action":"prev"})", "bad JSON: "},
  };
  for (const auto& [body, error] : cases) {
    const std::string got = control(body);
    EXPECT_TRUE(error.ends_with(": ") ? got.starts_with(error) : got == error) << body << " -> " << got;
  }
  // Accepted controls come back in arrival order, each with a "value" and with "id" only when it
  // was sent.
  EXPECT_EQ(get("/api/controls")["controls"], json::parse(R"([
      {"action":"play_pause","value":null},
      {"action":"next","value":"ignored"},
      {"action":"prev","value":null},
      {"action":"toggle_mute","value":null},
      {"action":"star","value":null},
      {"action":"seek","value":93},
      {"action":"set_volume","value":"loud"},
      {"action":"remove","value":0},
      {"action":"remove","value":2,"id":"song-7"}])"));
}

TEST_F(RelayTest, FullBoxesRefuseUntilTheKioskDrainsThem) {
  // Guests from many phones, so the rate limit stays out of the way.
  const auto client = [](int i) { return "192.168.1." + std::to_string(i % 200); };
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(add({{"song", {{"id", std::to_string(i)}, {"title", "T"}}}}, client(i)), "") << i;
    ASSERT_EQ(control(R"({"action":"next"})", client(i)), "") << i;
  }
  // A fresh address shows the refusal comes from the full box, with a different message for songs
  // and for controls.
  EXPECT_EQ(add({{"song", {{"id", "x"}, {"title", "T"}}}}, "10.0.0.1"), "queue is full — try again in a moment");
  EXPECT_EQ(control(R"({"action":"next"})", "10.0.0.1"), "control queue full");

  // The first read returns all 200 songs in arrival order and empties the box, so the reads just
  // after it find nothing.
  const json songs = get("/api/pending")["songs"];
  ASSERT_EQ(songs.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(songs[i]["id"], std::to_string(i)) << "arrival order";
  EXPECT_EQ(get("/api/controls")["controls"].size(), 200u);
  EXPECT_EQ(get("/api/pending"), json({{"songs", json::array()}}));
  EXPECT_EQ(get("/api/controls"), json({{"controls", json::array()}}));

  // Once drained, both boxes accept again from the client that was just refused.
  EXPECT_EQ(add({{"song", {{"id", "y"}, {"title", "T"}}}}, "10.0.0.1"), "");
  EXPECT_EQ(control(R"({"action":"next"})", "10.0.0.1"), "");
}

// Six threads of 50 adds from distinct 10.0.t.i addresses make 300 attempts against a box of 200;
// exactly 200 accepted and 200 stored means the limit check and the insert act as one step, with
// nothing lost or let through.
TEST_F(RelayTest, ConcurrentAddsNeverPassTheBoxLimit) {
  std::atomic<int> accepted{0};
  std::vector<std::thread> guests;
  for (int t = 0; t < 6; ++t) {
    guests.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const std::string client = "10.0." + std::to_string(t) + "." + std::to_string(i);
        const auto answer = guest_test::guest_post(*server, "/api/queue/add", R"({"song":{"id":"1","title":"T"}})",
                                                   token, client);
        if (answer.status == 200) ++accepted;
      }
    });
  }
  for (std::thread& guest : guests) guest.join();
  EXPECT_EQ(accepted, 200);
  EXPECT_EQ(get("/api/pending")["songs"].size(), 200u);
}

// Items are stored as sent, even one that is not an object, while unknown top-level fields are
// dropped. Cover paths are added when the queue is read: a non-empty coverPath is kept, otherwise
// coverArt or cover_art becomes /art/local/ for local songs and /art/nd/ for the rest,
// percent-encoded, so "al bum/1" becomes "al%20bum%2F1" while "x~y" stays as it is.
TEST_F(RelayTest, PublishedStateIsStoredWholeAndReadWithCoverPaths) {
  EXPECT_EQ(publish(R"({
      "items": [
        {"id":"1","title":"Kept","coverPath":"/art/nd/own","coverArt":"ignored"},
        {"id":"2","title":"Local","source":"local","coverArt":"al bum/1"},
        {"id":"3","title":"Remote","source":"navidrome","coverArt":"al-3"},
        {"id":"4","title":"Snake","cover_art":"x~y"},
        {"id":"5","title":"Empty path","coverPath":"","coverArt":"e"},
        {"id":"6","title":"No cover"},
        "not a song"
      ],
      "current": {"id":"2","title":"Local","source":"local","coverArt":"al bum/1"},
      "positionMs": 61000,
      "playing": true,
      "muted": false,
      "unknownField": [1]
    })"),
            "");
  // Reading the queue does not consume it; the same snapshot is read again after the refused
  // publishes.
  const json queue = get("/api/queue");
  // Fields never published come back as null, and rules take their defaults: no fair turns, repeat
  // window 0, all controls allowed and remove "any".
  EXPECT_EQ(queue, json::parse(R"({
      "items": [
        {"id":"1","title":"Kept","coverPath":"/art/nd/own","coverArt":"ignored"},
        {"id":"2","title":"Local","source":"local","coverArt":"al bum/1","coverPath":"/art/local/al%20bum%2F1"},
        {"id":"3","title":"Remote","source":"navidrome","coverArt":"al-3","coverPath":"/art/nd/al-3"},
        {"id":"4","title":"Snake","cover_art":"x~y","coverPath":"/art/nd/x~y"},
        {"id":"5","title":"Empty path","coverPath":"/art/nd/e","coverArt":"e"},
        {"id":"6","title":"No cover"},
        "not a song"
      ],
      "current": {"id":"2","title":"Local","source":"local","coverArt":"al bum/1","coverPath":"/art/local/al%20bum%2F1"},
      "positionMs": 61000,
      "volume": null,
      "playing": true,
      "muted": false,
      "currentStarred": null,
      "rules": {"fairTurns":false,"repeatWindowMin":0,"skip":true,"playPause":true,"volume":true,"remove":"any"}
    })"));

  // A new publish replaces everything, and refused ones change nothing.
  const std::string refused[] = {
      R"({"items":{}})",   R"({"items":null})",       R"({"positionMs":1.5})", R"({"positionMs":"1"})",
      R"({"volume":"50"})", R"({"playing":1})",        R"({"items":[],"items":[]})", R"([])", R"({"rules":{"remove":"some"}})", R"({"currentIndex":"1"})",
  };
  // Each refused body fails one type check: items not an array, non-integer or string positionMs,
  // string volume, numeric playing, duplicate keys, a top-level array, an unknown remove rule or a
  // string currentIndex.
  for (const std::string& body : refused) EXPECT_TRUE(publish(body).starts_with("bad JSON: ")) << body;
  EXPECT_EQ(get("/api/queue"), queue);
  // A later publish replaces the whole snapshot rather than merging, so the items and the other
  // fields go back to empty and null.
  EXPECT_EQ(publish(R"({"volume":62.5,"current":null,"currentStarred":true})"), "");
  // Compared as raw text, the answer is compact with keys in sorted order, inside rules as well.
  EXPECT_EQ(call(*server, "GET", "/api/queue").body,
            std::string(R"({"current":null,"currentStarred":true,"items":[],"muted":null,"playing":null,"positionMs":null,"rules":)") +
                R"({"fairTurns":false,"playPause":true,"remove":"any","repeatWindowMin":0,"skip":true,"volume":true},)" +
                R"("volume":62.5})");
}

TEST_F(RelayTest, DeeplyNestedBodiesAreRefused) {
  // Extra song fields are normally dropped, but 5000 nested arrays are refused while parsing, as
  // bad JSON, before any field is looked at.
  const std::string deep = R"({"song":{"id":"1","title":"T","x":)" + std::string(5000, '[') + std::string(5000, ']') + "}}";
  EXPECT_TRUE(add_text(deep).starts_with("bad JSON: "));
  EXPECT_EQ(get("/api/pending")["songs"].size(), 0u);
}

}  // namespace
