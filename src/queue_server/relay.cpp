#include "queue_server/relay.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <span>
#include <utility>

#include "common/text.hpp"

namespace queue_server {
namespace {

using common::json;

// Deeper bodies are refused: every later copy and dump of a value recurses through it.
constexpr int max_depth = 128;

std::unexpected<std::string> bad_json(const std::string& reason) { return std::unexpected("bad JSON: " + reason); }

// Parses a body that must be a JSON object whose members each appear once.
std::expected<json, std::string> parse_object(std::string_view text) {
  std::vector<std::set<std::string>> keys_seen;  // one set per open object
  std::string duplicate;
  bool too_deep = false;
  const json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        keys_seen.emplace_back();
        [[fallthrough]];
      case json::parse_event_t::array_start:
        if (depth >= max_depth) too_deep = true;
        break;
      case json::parse_event_t::object_end:
        keys_seen.pop_back();
        break;
      case json::parse_event_t::key:
        // Only the body's own fields must be unique; nested objects keep their last value.
        if (keys_seen.size() == 1 && !keys_seen.back().insert(parsed.get<std::string>()).second &&
            duplicate.empty()) {
          duplicate = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    return !too_deep;
  };
  json value;
  try {
    value = json::parse(text, check);
  } catch (const json::parse_error& error) {
    std::string reason = error.what();
    if (const std::size_t end = reason.find("] "); reason.starts_with("[json.exception") && end != std::string::npos) {
      reason.erase(0, end + 2);
    }
    return bad_json(reason);
  }
  if (too_deep) return bad_json("nesting deeper than " + std::to_string(max_depth));
  if (!value.is_object()) return bad_json("expected an object");
  if (!duplicate.empty()) return bad_json("duplicate field \"" + duplicate + "\"");
  return value;
}

std::string wrong_type(std::string_view field, std::string_view expected) {
  return "field \"" + std::string(field) + "\" must be " + std::string(expected);
}

// An optional member of a body: absent and null both give nothing.
const json* member(const json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::expected<std::optional<bool>, std::string> optional_bool(const json& object, const char* name) {
  const json* value = member(object, name);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) return std::unexpected(wrong_type(name, "a boolean"));
  return value->get<bool>();
}

std::expected<std::optional<std::string>, std::string> optional_string(const json& object, const char* name) {
  const json* value = member(object, name);
  if (!value) return std::nullopt;
  if (!value->is_string()) return std::unexpected(wrong_type(name, "a string"));
  return value->get<std::string>();
}

bool fits_int64(const json& value) {
  return value.is_number_integer() &&
         (!value.is_number_unsigned() ||
          value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

std::expected<QueueStateBody, std::string> read_queue_state(const json& object) {
  QueueStateBody state;
  if (const json* items = member(object, "items")) {
    if (!items->is_array()) return std::unexpected(wrong_type("items", "an array"));
    state.items = items->get<std::vector<json>>();
  } else if (object.contains("items")) {
    return std::unexpected(wrong_type("items", "an array"));
  }
  if (const json* current = member(object, "current")) state.current = *current;
  if (const json* position = member(object, "positionMs")) {
    if (!fits_int64(*position)) return std::unexpected(wrong_type("positionMs", "a 64-bit integer"));
    state.position_ms = position->get<std::int64_t>();
  }
  if (const json* volume = member(object, "volume")) {
    if (!volume->is_number()) return std::unexpected(wrong_type("volume", "a number"));
    state.volume = volume->get<double>();
  }
  for (auto [name, field] : {std::pair{"playing", &QueueStateBody::playing}, std::pair{"muted", &QueueStateBody::muted},
                             std::pair{"currentStarred", &QueueStateBody::current_starred}}) {
    auto flag = optional_bool(object, name);
    if (!flag) return std::unexpected(flag.error());
    state.*field = *flag;
  }
  return state;
}

template <typename Body>
std::expected<Body, std::string> parse_body(std::string_view text,
                                            std::expected<Body, std::string> (*read)(const json&)) {
  const auto object = parse_object(text);
  if (!object) return std::unexpected(object.error());
  auto body = read(*object);
  if (!body) return bad_json(body.error());
  return body;
}

std::expected<AddBody, std::string> read_add(const json& object) {
  const auto song = object.find("song");
  if (song == object.end()) return std::unexpected("missing field \"song\"");
  auto name = optional_string(object, "name");
  if (!name) return std::unexpected(name.error());
  return AddBody{.song = *song, .name = std::move(*name)};
}

std::expected<ControlBody, std::string> read_control(const json& object) {
  if (!object.contains("action")) return std::unexpected("missing field \"action\"");
  auto action = optional_string(object, "action");
  if (!action || !*action) return std::unexpected(wrong_type("action", "a string"));
  ControlBody control{.action = std::move(**action)};
  if (const json* value = member(object, "value")) control.value = *value;
  return control;
}

constexpr std::array<std::string_view, 8> control_actions = {"play_pause", "next", "prev",        "seek",
                                                             "set_volume", "toggle_mute", "star", "remove"};
constexpr std::array<std::string_view, 3> actions_with_value = {"seek", "set_volume", "remove"};

bool is_one_of(std::string_view action, std::span<const std::string_view> actions) {
  return std::find(actions.begin(), actions.end(), action) != actions.end();
}

// The member named first, or else the one named second, when present.
const json* either(const json& object, const char* first, const char* second) {
  auto it = object.find(first);
  if (it == object.end()) it = object.find(second);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::expected<QueueStateBody, std::string> parse_queue_state(std::string_view text) {
  return parse_body(text, read_queue_state);
}

std::expected<AddBody, std::string> parse_add(std::string_view text) { return parse_body(text, read_add); }

std::expected<ControlBody, std::string> parse_control(std::string_view text) { return parse_body(text, read_control); }

void add_cover_path(json& song) {
  if (!song.is_object()) return;
  const json* path = either(song, "coverPath", "cover_path");
  if (path && path->is_string() && !path->get_ref<const std::string&>().empty()) return;
  const json* cover = either(song, "coverArt", "cover_art");
  if (!cover || !cover->is_string()) return;
  const auto source = song.find("source");
  const bool local = source != song.end() && *source == "local";
  song["coverPath"] = std::string("/art/") + (local ? "local" : "nd") + "/" +
                      common::percent_encode(cover->get_ref<const std::string&>());
}

Relay::Relay() : snapshot_{{"items", json::array()}, {"current", nullptr}} {}

void Relay::publish(const QueueStateBody& state) {
  json snapshot = {
      {"items", state.items},
      {"current", state.current},
      {"positionMs", state.position_ms ? json(*state.position_ms) : json(nullptr)},
      {"volume", state.volume && std::isfinite(*state.volume) ? json(*state.volume) : json(nullptr)},
      {"playing", state.playing ? json(*state.playing) : json(nullptr)},
      {"muted", state.muted ? json(*state.muted) : json(nullptr)},
      {"currentStarred", state.current_starred ? json(*state.current_starred) : json(nullptr)},
  };
  std::lock_guard lock(snapshot_mutex_);
  snapshot_ = std::move(snapshot);
}

json Relay::queue() const {
  json copy;
  {
    std::lock_guard lock(snapshot_mutex_);
    copy = snapshot_;
  }
  if (!copy.is_object()) return copy;
  if (const auto items = copy.find("items"); items != copy.end() && items->is_array()) {
    for (json& song : *items) add_cover_path(song);
  }
  if (const auto current = copy.find("current"); current != copy.end()) add_cover_path(*current);
  return copy;
}

std::expected<void, std::string> Relay::add(AddBody body) {
  json& song = body.song;
  const auto id = song.is_object() ? song.find("id") : song.end();
  const auto title = song.is_object() ? song.find("title") : song.end();
  if (!song.is_object() || id == song.end() || !id->is_string() || title == song.end() || !title->is_string()) {
    return std::unexpected("song must have id + title");
  }
  if (body.name) {
    const std::string_view name = common::trim(*body.name);
    if (!name.empty()) song["addedBy"] = std::string(name);
  }
  std::lock_guard lock(adds_mutex_);
  if (adds_.size() >= box_limit) return std::unexpected("queue is full — try again in a moment");
  adds_.push_back(std::move(song));
  return {};
}

std::expected<void, std::string> Relay::control(ControlBody body) {
  if (!is_one_of(body.action, control_actions)) return std::unexpected("unknown control action: " + body.action);
  if (!body.value && is_one_of(body.action, actions_with_value)) {
    return std::unexpected("control " + body.action + " requires a value");
  }
  json stored = {{"action", body.action}, {"value", body.value ? std::move(*body.value) : json(nullptr)}};
  std::lock_guard lock(controls_mutex_);
  if (controls_.size() >= box_limit) return std::unexpected("control queue full");
  controls_.push_back(std::move(stored));
  return {};
}

std::vector<json> Relay::drain_adds() {
  std::lock_guard lock(adds_mutex_);
  return std::exchange(adds_, {});
}

std::vector<json> Relay::drain_controls() {
  std::lock_guard lock(controls_mutex_);
  return std::exchange(controls_, {});
}

}  // namespace queue_server
