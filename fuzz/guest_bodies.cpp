// The JSON bodies guests and the kiosk send to the guest server, one a line, met in order by one
// relay. A line begins with its route: "s" a published state (the kiosk drains both boxes, then
// publishes), "a" an add, "c" a control; a line that begins with "{" is sent to all three. After
// the route, a page id and a tab may follow: the guest's "X-JL-Guest" header.
// The clock moves three seconds a line, so songs the kiosk took, the repeat window and the
// played-song memory all come into play.
//
// Beyond not crashing, the relay must keep its word: no guest's key reaches a phone, the rules
// read back as published, a switched-off control or a remove of another guest's song is never
// stored, with fair turns a song just added is refused when added again, and after closing time
// no add is taken and no control that would start a song is stored.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/json_object.hpp"
#include "queue_server/guest_rules.hpp"
#include "queue_server/relay.hpp"
#include "queue_server/song_fields.hpp"

namespace {

using common::json;
using queue_server::Relay;

const std::string address = "192.168.1.20";

void check(bool kept) {
  if (!kept) std::abort();
}

bool carries_key(const json& song) { return song.is_object() && song.contains("guest"); }

// What the relay last published, as the fuzzer saw it go in.
struct Published {
  queue_server::GuestRules rules;
  std::vector<json> items;
  std::optional<Relay::Clock::time_point> closing_at;

  bool closed(Relay::Clock::time_point now) const { return closing_at && now >= *closing_at; }
};

bool owned_by(const Published& published, const std::optional<json>& index, const std::string& guest) {
  if (!index || !index->is_number_unsigned()) return false;
  const auto at = index->get<std::uint64_t>();
  if (at >= published.items.size() || !published.items[at].is_object()) return false;
  const auto key = published.items[at].find("guest");
  return key != published.items[at].end() && *key == guest;
}

void publish(Relay& relay, Published& published, const queue_server::QueueStateBody& state, const std::string& guest,
             Relay::Clock::time_point now) {
  (void)relay.drain_adds(now);
  (void)relay.drain_controls();
  relay.publish(state, now);
  published.rules = state.rules;
  published.closing_at = state.rules.closes_in_s
                             ? std::optional(now + std::chrono::seconds(*state.rules.closes_in_s))
                             : std::nullopt;
  published.items.assign(state.items.begin(),
                         state.items.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min(state.items.size(), Relay::published_items_limit)));

  // As a phone reads it: through the wire's text.
  const auto seen = common::parse_json_object(common::to_compact(relay.queue(guest, now)));
  check(seen.has_value());
  for (const json& song : seen->at("items")) check(!carries_key(song));
  check(!carries_key(seen->at("current")));
  const auto rules = queue_server::read_guest_rules(seen->at("rules"));
  check(rules && queue_server::rules_json(*rules) == queue_server::rules_json(state.rules));
}

void add(Relay& relay, const Published& published, queue_server::AddBody body, std::optional<std::string_view> page_id,
         Relay::Clock::time_point now) {
  if (auto song = queue_server::guest_song(body.song)) {
    for (const auto& [name, value] : song->items()) {
      check(!value.is_string() || value.get_ref<const std::string&>().size() <= queue_server::max_song_text);
    }
  }
  const std::string guest = queue_server::guest_key(page_id, body.name, address);
  queue_server::AddBody again = body;
  const bool taken = relay.add(std::move(body), address, guest, now).has_value();
  check(!taken || !published.closed(now));
  if (taken && published.rules.fair_turns) {
    const auto repeated = relay.add(std::move(again), address, guest, now);
    check(!repeated && repeated.error().status == 409);
  }
}

void control(Relay& relay, const Published& published, queue_server::ControlBody body,
             std::optional<std::string_view> page_id, Relay::Clock::time_point now) {
  const std::string guest = queue_server::guest_key(page_id, std::nullopt, address);
  const std::string action = body.action;
  const std::optional<json> value = body.value;
  const auto sent = relay.control(std::move(body), guest, now);
  if (!sent) {
    check(sent.error().status == 400 || sent.error().status == 403);
    return;
  }
  const auto& rules = published.rules;
  check(rules.skip || (action != "next" && action != "prev" && action != "seek"));
  check(rules.play_pause || action != "play_pause");
  check(rules.volume || (action != "set_volume" && action != "toggle_mute"));
  check(!published.closed(now) || (action != "play_pause" && action != "next" && action != "prev"));
  if (action == "remove") {
    check(rules.remove != queue_server::RemoveRule::none);
    check(rules.remove != queue_server::RemoveRule::own || owned_by(published, value, guest));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Relay relay;
  Published published;
  auto now = Relay::Clock::time_point(std::chrono::hours(1000));
  while (!input.empty()) {
    const std::size_t end = std::min(input.find('\n'), input.size());
    std::string_view body = input.substr(0, end);
    input.remove_prefix(std::min(end + 1, input.size()));
    now += std::chrono::seconds(3);

    // The route: "s" the kiosk's state, "a" an add, "c" a control; a bare body goes to all three.
    const char route = body.empty() || body.front() == '{' ? '*' : body.front();
    if (route != '*') body.remove_prefix(1);
    std::optional<std::string_view> page_id;
    if (const std::size_t tab = body.find('\t'); tab != std::string_view::npos) {
      page_id = body.substr(0, tab);
      body.remove_prefix(tab + 1);
    }
    const auto to = [&](char wanted) { return route == wanted || route == '*'; };
    (void)common::parse_json_object(body);
    if (auto state = queue_server::parse_queue_state(body); state && to('s')) {
      publish(relay, published, *state, queue_server::guest_key(page_id, std::nullopt, address), now);
    }
    if (auto body_add = queue_server::parse_add(body); body_add && to('a')) {
      add(relay, published, std::move(*body_add), page_id, now);
    }
    if (auto body_control = queue_server::parse_control(body); body_control && to('c')) {
      control(relay, published, std::move(*body_control), page_id, now);
    }
  }
  (void)common::to_compact(relay.queue({}, now));
  (void)relay.drain_adds(now);
  (void)relay.drain_controls();
  return 0;
}
