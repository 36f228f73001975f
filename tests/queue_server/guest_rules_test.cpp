// The rules for guests: the policy table of controls, repeats under fair turns, closing time, who
// a guest is, and the rules at work in the guest server's routes.
#include "queue_server/guest_rules.hpp"

#include <gtest/gtest.h>

#include "guest_server.hpp"
#include "http/client.hpp"

namespace {

using common::json;
using queue_server::GuestRules;
using queue_server::RemoveRule;
using namespace std::chrono_literals;

// Folds an optional refusal into one comparable string: "" when there is none, else status and
// message, e.g. "403 Skipping is switched off here".
std::string refusal_text(const std::optional<queue_server::Refusal>& refusal) {
  if (!refusal) return "";
  return std::to_string(refusal->status) + " " + refusal->message;
}

// Default rules allow everything. The skip switch covers next, prev and seek, and the volume
// switch covers set_volume and toggle_mute. star is governed by no switch. With remove set to own,
// only the guest's own song may be removed.
TEST(GuestRules, ControlPolicyTable) {
  const GuestRules open;
  const GuestRules closed{.skip = false, .play_pause = false, .volume = false, .remove = RemoveRule::none};
  // Only remove is narrowed here; the other switches keep their defaults, so next still passes.
  const GuestRules own_only{.remove = RemoveRule::own};
  struct Case {
    const GuestRules& rules;
    std::string_view action;
    bool own_song;
    std::string expected;
  };
  const Case cases[] = {
      {open, "next", false, ""},
      {open, "remove", false, ""},
      {closed, "next", false, "403 Skipping is switched off here"},
      {closed, "prev", false, "403 Skipping is switched off here"},
      {closed, "seek", false, "403 Skipping is switched off here"},
      {closed, "play_pause", false, "403 Play and pause are switched off here"},
      {closed, "set_volume", false, "403 Volume is switched off here"},
      {closed, "toggle_mute", false, "403 Volume is switched off here"},
      {closed, "remove", true, "403 Removing songs is switched off here"},
      {closed, "star", false, ""},
      {own_only, "remove", true, ""},
      {own_only, "remove", false, "403 You can remove your own songs only"},
      {own_only, "next", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal_text(queue_server::control_refusal(c.rules, c.action, c.own_song)), c.expected)
        << c.action << " own=" << c.own_song;
  }
}

// The clock starts 48 hours past its zero so that subtracting minutes never goes before it.
// Without fair turns nothing is refused. With fair turns, being queued is reported before having
// played, and the window excludes its end: 59 minutes ago is refused, 60 minutes ago passes. Fair
// turns with the default window refuse nothing for an earlier play.
TEST(GuestRules, RepeatsAreRefusedOnlyWithFairTurns) {
  const auto now = std::chrono::steady_clock::time_point{} + 48h;
  const GuestRules off{.repeat_window = 60min};
  const GuestRules fair{.fair_turns = true, .repeat_window = 60min};
  const GuestRules fair_no_window{.fair_turns = true};
  struct Case {
    const GuestRules& rules;
    bool queued;
    std::optional<std::chrono::steady_clock::time_point> played;
    std::string expected;
  };
  const Case cases[] = {
      {off, true, now - 1min, ""},
      {fair, false, std::nullopt, ""},
      {fair, true, std::nullopt, "409 Already in the queue"},
      {fair, true, now - 5min, "409 Already in the queue"},
      {fair, false, now - 5min, "409 Already played tonight"},
      {fair, false, now - 59min, "409 Already played tonight"},
      {fair, false, now - 60min, ""},
      {fair_no_window, false, now - 1min, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal_text(queue_server::repeat_refusal(c.rules, c.queued, c.played, now)), c.expected)
        << "fair=" << c.rules.fair_turns << " queued=" << c.queued;
  }
}

// The fourth argument marks closing time. Only play_pause, next and prev are then refused; seek,
// volume, star and remove still pass.
TEST(GuestRules, AfterClosingTimeOnlyTheControlsThatStartSongsAreRefused) {
  const GuestRules open;
  for (std::string_view action : {"play_pause", "next", "prev"}) {
    EXPECT_EQ(refusal_text(queue_server::control_refusal(open, action, false, true)), "403 Closed for tonight") << action;
    EXPECT_EQ(refusal_text(queue_server::control_refusal(open, action, false, false)), "") << action;
  }
  for (std::string_view action : {"seek", "set_volume", "toggle_mute", "star", "remove"}) {
    EXPECT_EQ(refusal_text(queue_server::control_refusal(open, action, false, true)), "") << action;
  }
}

// Closing is 30 minutes ahead. A start at 29 minutes passes, while a start at exactly 30 or later
// is refused, with the closing time text quoted. An unknown start passes until now reaches
// closing. Once closing is reached, "Closed for tonight" replaces the start message even when a
// start is known.
TEST(GuestRules, AnAddIsRefusedWhenItsSongWouldStartAtOrAfterClosing) {
  const auto now = std::chrono::steady_clock::time_point{} + 48h;
  const std::optional<queue_server::Closing> at_23{{.at = now + 30min, .time_text = "23:00"}};
  const std::optional<queue_server::Closing> off;
  struct Case {
    const std::optional<queue_server::Closing>& closing;
    std::optional<std::chrono::steady_clock::time_point> starts;
    std::chrono::steady_clock::time_point now;
    std::string expected;
  };
  const Case cases[] = {
      {off, now + 10h, now, ""},
      {at_23, now + 29min, now, ""},
      {at_23, now + 30min, now, "409 This song would start after closing time (23:00)"},
      {at_23, now + 2h, now, "409 This song would start after closing time (23:00)"},
      {at_23, std::nullopt, now, ""},
      {at_23, std::nullopt, now + 30min, "409 Closed for tonight"},
      {at_23, now + 31min, now + 31min, "409 Closed for tonight"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal_text(queue_server::closing_refusal(c.closing, c.starts, c.now)), c.expected)
        << "starts in " << (c.starts ? std::chrono::duration_cast<std::chrono::minutes>(*c.starts - now).count() : -1);
  }
}

// The key's prefix records which field decided it. The 16-character page id is taken; "short", an
// id of 65 characters, one with spaces and a path-like one all fall through. A name is trimmed,
// and a name that is blank after trimming falls through to the address.
TEST(GuestRules, AGuestIsThePagesIdElseTheNameElseTheAddress) {
  using opt = std::optional<std::string_view>;
  const std::string too_long(65, 'a');
  const std::tuple<opt, opt, std::string> cases[] = {
      {"0123456789abcdef", "Ann", "id:0123456789abcdef"},
      {"short", " Ann ", "name:Ann"},
      {too_long, std::nullopt, "address:10.0.0.7"},
      {"bad id with spaces", "  ", "address:10.0.0.7"},
      {"../../etc/passwd", std::nullopt, "address:10.0.0.7"},
      {std::nullopt, std::nullopt, "address:10.0.0.7"},
  };
  for (const auto& [id, name, expected] : cases) {
    EXPECT_EQ(queue_server::guest_key(id, name, "10.0.0.7"), expected);
  }
}

// Absent keys take defaults, so playPause and volume come back true. repeatWindowMin is clamped to
// 1440 minutes and closesIn to one week in seconds; a negative closesIn (already past closing) is
// kept and written back. Input is refused for wrong types, a negative or fractional window, an
// unknown remove value, a non-object, and closingTime or closesIn alone. It is also refused for a
// fractional closesIn, an empty or overlong closing text, or a numeric closingTime.
TEST(GuestRules, ReadFromThePublishedFormWithDefaultsForWhatIsMissing) {
  const auto rules = queue_server::read_guest_rules(
      json::parse(R"({"fairTurns":true,"repeatWindowMin":90,"skip":false,"remove":"own"})"));
  ASSERT_TRUE(rules);
  EXPECT_EQ(queue_server::rules_json(*rules),
            json::parse(R"({"fairTurns":true,"repeatWindowMin":90,"skip":false,"playPause":true,"volume":true,
                            "remove":"own"})"));
  EXPECT_EQ(queue_server::read_guest_rules(json::parse(R"({"repeatWindowMin":99999})"))->repeat_window, 1440min);
  EXPECT_EQ(queue_server::rules_json(*queue_server::read_guest_rules(nullptr)),
            queue_server::rules_json(GuestRules{}));
  const auto closing = queue_server::read_guest_rules(json::parse(R"({"closingTime":"02:00","closesIn":-30})"));
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->closing_time, "02:00");
  EXPECT_EQ(closing->closes_in_s, -30);
  EXPECT_EQ(queue_server::rules_json(*closing)["closesIn"], -30);
  EXPECT_EQ(queue_server::read_guest_rules(json::parse(R"({"closingTime":"23:00","closesIn":99999999999})"))->closes_in_s,
            7 * 24 * 3600);
  for (const char* refused : {R"({"skip":"no"})", R"({"repeatWindowMin":-5})", R"({"repeatWindowMin":1.5})",
                              R"({"remove":"mine"})", R"([])", R"({"closingTime":"23:00"})", R"({"closesIn":60})",
                              R"({"closingTime":"23:00","closesIn":1.5})", R"({"closingTime":"","closesIn":1})",
                              R"({"closingTime":"a clock text far too long","closesIn":1})",
                              R"({"closingTime":2300,"closesIn":1})"}) {
    EXPECT_FALSE(queue_server::read_guest_rules(json::parse(refused))) << refused;
  }
}

// The rules at work in the routes: the kiosk publishes them, guests' adds and controls meet them.
class GuestRulesRoutes : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so the server exists before the token is minted
  // from it; swapping these two lines would break the fixture.
  std::shared_ptr<queue_server::QueueServer> server = guest_test::start_guest_server();
  std::string token = server->tokens().mint("192.168.1.20");
  // Page ids sent as X-JL-Guest, so the guest keys become "id:" followed by these values.
  static constexpr const char* ann = "aaaaaaaa11111111";
  static constexpr const char* bo = "bbbbbbbb22222222";

  // "" for {"ok":true}, else "<status> <error>".
  std::string post(const std::string& target, const json& body, const char* guest = ann) {
    // Sent from a LAN address with the token, so only the guest-route checks apply.
    const auto answer = guest_test::call(*server, "POST", target, body.dump(),
                                         {{"X-JL-Token", token}, {"X-JL-Guest", guest}}, "192.168.1.20");
    const json reply = json::parse(answer.body);
    if (answer.status == 200 && reply == json{{"ok", true}}) return "";
    // A 200 whose reply is not exactly {"ok":true} is still reported, using the raw body when it
    // has no "error" field.
    return std::to_string(answer.status) + " " + reply.value("error", answer.body);
  }
  std::string add(const std::string& id, const char* guest = ann) {
    return post("/api/queue/add", {{"song", {{"id", id}, {"title", id}}}}, guest);
  }
  void publish(const json& state) {
    // ASSERT in a void helper returns from the helper only, but the recorded failure still fails
    // the test.
    ASSERT_EQ(guest_test::call(*server, "POST", "/api/state", state.dump()).status, 200u);
  }
};

// The current song p is accepted again while fair turns are off.
TEST_F(GuestRulesRoutes, FairTurnsRefuseWhatIsQueuedOrPlayedTonight) {
  // Without fair turns a repeat is taken, as it always was.
  publish({{"items", {{{"id", "p"}, {"title", "P"}}}}, {"current", {{"id", "p"}}}, {"currentIndex", 0}});
  EXPECT_EQ(add("p"), "");

  publish({{"items", {{{"id", "old"}}, {{"id", "p"}}, {{"id", "q"}}}},
           {"current", {{"id", "p"}}},
           {"currentIndex", 1},
           {"rules", {{"fairTurns", true}, {"repeatWindowMin", 60}}}});
  // Pending adds count as queued, as the "sent a moment ago" case shows. Draining first keeps the
  // earlier add of p from counting here.
  server->relay().drain_adds();
  EXPECT_EQ(add("q"), "409 Already in the queue");
  EXPECT_EQ(add("p"), "409 Already in the queue") << "the current song";
  // Entries before currentIndex do not count as queued.
  EXPECT_EQ(add("old"), "") << "an entry before the current one that never played here";
  EXPECT_EQ(add("old", bo), "409 Already in the queue") << "sent a moment ago";

  // p played; an hour later it may come back.
  const auto start = std::chrono::steady_clock::now();
  // Publishing straight to the relay with an explicit time moves current from p to q at start, and
  // p's play is measured from that time.
  server->relay().publish({.items = {{{"id", "q"}}},
                           .current = {{"id", "q"}},
                           .current_index = 0,
                           .rules = {.fair_turns = true, .repeat_window = 60min}},
                          start);
  const auto add_at = [&](std::chrono::minutes later) {
    // Adding with a chosen time, address and guest key lets the window be crossed without waiting.
    auto added = server->relay().add({.song = {{"id", "p"}, {"title", "P"}}}, "10.0.0.9", "id:x", start + later);
    return added ? std::string() : added.error().message;
  };
  EXPECT_EQ(add_at(59min), "Already played tonight");
  EXPECT_EQ(add_at(61min), "");
}

// Item a belongs to the first guest's key and b to another key. remove by index 99 with no id
// matches no item the guest owns and is refused too. Only accepted controls reach the relay, in
// order, and a control sent without a value carries null.
TEST_F(GuestRulesRoutes, ControlsTheVenueSwitchedOffAreRefused) {
  publish({{"items", {{{"id", "a"}, {"guest", std::string("id:") + ann}}, {{"id", "b"}, {"guest", "id:someone"}}}},
           {"rules", {{"skip", false}, {"volume", false}, {"remove", "own"}}}});
  EXPECT_EQ(post("/api/control", {{"action", "next"}}), "403 Skipping is switched off here");
  EXPECT_EQ(post("/api/control", {{"action", "set_volume"}, {"value", 80}}), "403 Volume is switched off here");
  EXPECT_EQ(post("/api/control", {{"action", "play_pause"}}), "");
  EXPECT_EQ(post("/api/control", {{"action", "remove"}, {"value", 1}, {"id", "b"}}),
            "403 You can remove your own songs only");
  EXPECT_EQ(post("/api/control", {{"action", "remove"}, {"value", 0}, {"id", "a"}}, bo),
            "403 You can remove your own songs only");
  EXPECT_EQ(post("/api/control", {{"action", "remove"}, {"value", 0}, {"id", "a"}}), "");
  EXPECT_EQ(post("/api/control", {{"action", "remove"}, {"value", 99}}), "403 You can remove your own songs only");
  EXPECT_EQ(json(server->relay().drain_controls()), json::parse(R"([{"action":"play_pause","value":null},
                                                             {"action":"remove","value":0,"id":"a"}])"));
}

TEST_F(GuestRulesRoutes, PhonesSeeTheRulesAndTheirOwnSongsButNoGuestKeys) {
  EXPECT_EQ(add("mine"), "");
  // The relay stamps each taken add with the sender's guest key.
  const json taken = server->relay().drain_adds();
  EXPECT_EQ(taken[0]["guest"], std::string("id:") + ann);
  publish({{"items", {taken[0], {{"id", "theirs"}, {"guest", "id:other"}}, {{"id", "op"}}}},
           {"current", taken[0]},
           {"rules", {{"fairTurns", true}}}});
  const auto as = [&](const char* guest) {
    return json::parse(guest_test::call(*server, "GET", "/api/queue", "", {{"X-JL-Guest", guest}}).body);
  };
  // The caller's own items gain "mine":true, and the guest field is stripped from every item. The
  // second guest sees the same list with nothing marked.
  const json seen = as(ann);
  EXPECT_EQ(seen["items"], json::parse(R"([{"id":"mine","title":"mine","mine":true},{"id":"theirs"},{"id":"op"}])"));
  EXPECT_EQ(seen["current"], json::parse(R"({"id":"mine","title":"mine","mine":true})"));
  EXPECT_EQ(seen["rules"]["fairTurns"], true);
  EXPECT_EQ(as(bo)["items"], json::parse(R"([{"id":"mine","title":"mine"},{"id":"theirs"},{"id":"op"}])"));
}

// Closing time over real loopback HTTP: the kiosk publishes when its queue runs out and how long
// until closing; a phone's add is refused once its song could not start before then.
TEST(GuestClosingTime, AddsThatWouldStartAfterClosingAreRefusedAndThenEveryAdd) {
  const auto server = guest_test::start_guest_server();
  const std::string base = "http://127.0.0.1:" + std::to_string(server->port());
  const std::string token = server->tokens().mint("127.0.0.1");
  const http::ClientOptions as_guest{.headers = {{"X-JL-Token", token}, {"X-JL-Guest", "aaaaaaaa11111111"}}};
  // Returns "" on 200, else status and error; the kiosk's publish sends no token because
  // /api/state is judged by address.
  const auto post = [&](const std::string& path, const json& body, const http::ClientOptions& options) {
    const auto reply = http::post(base + path, body.dump(), "application/json", options);
    if (!reply) return "no reply: " + reply.error();
    const json answer = json::parse(reply->body);
    return reply->status == 200 ? std::string() : std::to_string(reply->status) + " " + answer.value("error", "");
  };
  const auto add = [&](const std::string& id) {
    return post("/api/queue/add", {{"song", {{"id", id}, {"title", id}, {"duration", 200}}}}, as_guest);
  };
  // queueEndsIn is seconds until the kiosk's queue runs out and closesIn is seconds until closing;
  // null means unknown or off.
  const auto publish = [&](const json& rules, const json& ends_in, const json& items = json::array()) {
    ASSERT_EQ(post("/api/state", {{"items", items}, {"queueEndsIn", ends_in}, {"rules", rules}}, {}), "");
  };

  // Off: as always, however late the queue runs.
  publish(nullptr, 99999);
  EXPECT_EQ(add("a"), "");

  // The queue runs 10 more minutes; closing is in 15; songs take 200 s each, the one in the box first.
  publish({{"closingTime", "23:00"}, {"closesIn", 900}}, 600);
  EXPECT_EQ(add("b"), "") << "starts after a: in 800 s";
  EXPECT_EQ(add("c"), "409 This song would start after closing time (23:00)") << "would start in 1000 s";
  server->relay().drain_adds();
  EXPECT_EQ(add("c"), "409 This song would start after closing time (23:00)") << "a and b taken, not yet published";
  publish({{"closingTime", "23:00"}, {"closesIn", 900}}, 800, {{{"id", "a"}}, {{"id", "b"}}});
  EXPECT_EQ(add("c"), "") << "a and b published: c starts in 800 s";

  // An unknown end of the queue refuses nothing before closing.
  publish({{"closingTime", "23:00"}, {"closesIn", 900}}, nullptr);
  EXPECT_EQ(add("d"), "");

  // Closed: every add, and the controls that would start a song.
  publish({{"closingTime", "23:00"}, {"closesIn", 0}}, 0);
  EXPECT_EQ(add("e"), "409 Closed for tonight");
  EXPECT_EQ(post("/api/control", {{"action", "next"}}, as_guest), "403 Closed for tonight");
  EXPECT_EQ(post("/api/control", {{"action", "set_volume"}, {"value", 10}}, as_guest), "");
  const auto queue = http::get(base + "/api/queue", {});
  ASSERT_TRUE(queue);
  EXPECT_EQ(json::parse(queue->body)["rules"]["closed"], true);
  EXPECT_EQ(json::parse(queue->body)["rules"]["closingTime"], "23:00");
}

}  // namespace
