// The rules for guests: the policy table of controls, repeats under fair turns, who a guest is,
// and the rules at work in the guest server's routes.
#include "queue_server/guest_rules.hpp"

#include <gtest/gtest.h>

#include "guest_server.hpp"

namespace {

using common::json;
using queue_server::GuestRules;
using queue_server::RemoveRule;
using namespace std::chrono_literals;

std::string refusal_text(const std::optional<queue_server::Refusal>& refusal) {
  if (!refusal) return "";
  return std::to_string(refusal->status) + " " + refusal->message;
}

TEST(GuestRules, ControlPolicyTable) {
  const GuestRules open;
  const GuestRules closed{.skip = false, .play_pause = false, .volume = false, .remove = RemoveRule::none};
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
  for (const char* refused : {R"({"skip":"no"})", R"({"repeatWindowMin":-5})", R"({"repeatWindowMin":1.5})",
                              R"({"remove":"mine"})", R"([])"}) {
    EXPECT_FALSE(queue_server::read_guest_rules(json::parse(refused))) << refused;
  }
}

// The rules at work in the routes: the kiosk publishes them, guests' adds and controls meet them.
class GuestRulesRoutes : public ::testing::Test {
 protected:
  std::shared_ptr<queue_server::QueueServer> server = guest_test::start_guest_server();
  std::string token = server->tokens().mint("192.168.1.20");
  static constexpr const char* ann = "aaaaaaaa11111111";
  static constexpr const char* bo = "bbbbbbbb22222222";

  // "" for {"ok":true}, else "<status> <error>".
  std::string post(const std::string& target, const json& body, const char* guest = ann) {
    const auto answer = guest_test::call(*server, "POST", target, body.dump(),
                                         {{"X-JL-Token", token}, {"X-JL-Guest", guest}}, "192.168.1.20");
    const json reply = json::parse(answer.body);
    if (answer.status == 200 && reply == json{{"ok", true}}) return "";
    return std::to_string(answer.status) + " " + reply.value("error", answer.body);
  }
  std::string add(const std::string& id, const char* guest = ann) {
    return post("/api/queue/add", {{"song", {{"id", id}, {"title", id}}}}, guest);
  }
  void publish(const json& state) {
    ASSERT_EQ(guest_test::call(*server, "POST", "/api/state", state.dump()).status, 200u);
  }
};

TEST_F(GuestRulesRoutes, FairTurnsRefuseWhatIsQueuedOrPlayedTonight) {
  // Without fair turns a repeat is taken, as it always was.
  publish({{"items", {{{"id", "p"}, {"title", "P"}}}}, {"current", {{"id", "p"}}}, {"currentIndex", 0}});
  EXPECT_EQ(add("p"), "");

  publish({{"items", {{{"id", "old"}}, {{"id", "p"}}, {{"id", "q"}}}},
           {"current", {{"id", "p"}}},
           {"currentIndex", 1},
           {"rules", {{"fairTurns", true}, {"repeatWindowMin", 60}}}});
  server->relay().drain_adds();
  EXPECT_EQ(add("q"), "409 Already in the queue");
  EXPECT_EQ(add("p"), "409 Already in the queue") << "the current song";
  EXPECT_EQ(add("old"), "") << "an entry before the current one that never played here";
  EXPECT_EQ(add("old", bo), "409 Already in the queue") << "sent a moment ago";

  // p played; an hour later it may come back.
  const auto start = std::chrono::steady_clock::now();
  server->relay().publish({.items = {{{"id", "q"}}},
                           .current = {{"id", "q"}},
                           .current_index = 0,
                           .rules = {.fair_turns = true, .repeat_window = 60min}},
                          start);
  const auto add_at = [&](std::chrono::minutes later) {
    auto added = server->relay().add({.song = {{"id", "p"}, {"title", "P"}}}, "10.0.0.9", "id:x", start + later);
    return added ? std::string() : added.error().message;
  };
  EXPECT_EQ(add_at(59min), "Already played tonight");
  EXPECT_EQ(add_at(61min), "");
}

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
  const json taken = server->relay().drain_adds();
  EXPECT_EQ(taken[0]["guest"], std::string("id:") + ann);
  publish({{"items", {taken[0], {{"id", "theirs"}, {"guest", "id:other"}}, {{"id", "op"}}}},
           {"current", taken[0]},
           {"rules", {{"fairTurns", true}}}});
  const auto as = [&](const char* guest) {
    return json::parse(guest_test::call(*server, "GET", "/api/queue", "", {{"X-JL-Guest", guest}}).body);
  };
  const json seen = as(ann);
  EXPECT_EQ(seen["items"], json::parse(R"([{"id":"mine","title":"mine","mine":true},{"id":"theirs"},{"id":"op"}])"));
  EXPECT_EQ(seen["current"], json::parse(R"({"id":"mine","title":"mine","mine":true})"));
  EXPECT_EQ(seen["rules"]["fairTurns"], true);
  EXPECT_EQ(as(bo)["items"], json::parse(R"([{"id":"mine","title":"mine"},{"id":"theirs"},{"id":"op"}])"));
}

}  // namespace
