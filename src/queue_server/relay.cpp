/*
 * Parses the kiosk's and guests' JSON bodies and runs the relay between them. A publish replaces,
 * under snapshot_mutex_, the snapshot, the id sets of published and ahead songs, the rules, the
 * closing point and the queue's end, and stamps the current song as played; queue() hands guests a
 * filtered copy. A guest's add passes the repeat, closing and per-guest checks under adds_mutex_
 * and waits in the adds box with a GuestSong record; controls pass the rules and wait in their own
 * box. drain_adds marks records taken, and a record is dropped once taken_grace has passed and its
 * id is no longer among the published items.
 */
#include "queue_server/relay.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "common/json_object.hpp"
#include "common/text.hpp"
#include "queue_server/song_fields.hpp"

namespace queue_server {
namespace {

using common::json;

std::unexpected<std::string> bad_json(const std::string& reason) { return std::unexpected("bad JSON: " + reason); }

std::string wrong_type(std::string_view field, std::string_view expected) {
  return "field \"" + std::string(field) + "\" must be " + std::string(expected);
}

// An optional member of a body: absent and null both give nothing.
const json* member(const json& object, const char* name) {
  // An explicit null also gives nullptr, so "x": null reads as absent everywhere that uses this.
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

// Accepts only integers that int64 can hold, so the later get<std::int64_t> never receives an
// unsigned value above 9223372036854775807.
bool fits_int64(const json& value) {
  return value.is_number_integer() &&
         (!value.is_number_unsigned() ||
          value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

// Every member is optional and null counts as absent, except "items": null, which the contains
// check refuses; a present member of the wrong type fails the whole body with a text naming it.
std::expected<QueueStateBody, std::string> read_queue_state(const json& object) {
  QueueStateBody state;
  if (const json* items = member(object, "items")) {
    if (!items->is_array()) return std::unexpected(wrong_type("items", "an array"));
    state.items = items->get<std::vector<json>>();
  } else if (object.contains("items")) {
    return std::unexpected(wrong_type("items", "an array"));
  }
  // Any JSON value is kept as the current song; it is looked into only by song_id and
  // add_cover_path.
  if (const json* current = member(object, "current")) state.current = *current;
  if (const json* index = member(object, "currentIndex")) {
    if (!fits_int64(*index)) return std::unexpected(wrong_type("currentIndex", "a 64-bit integer"));
    state.current_index = index->get<std::int64_t>();
  }
  // value() gives null when "rules" is missing, so read_guest_rules receives a missing member as
  // null.
  auto rules = read_guest_rules(object.value("rules", json()));
  if (!rules) return std::unexpected(rules.error());
  state.rules = *rules;
  if (const json* position = member(object, "positionMs")) {
    if (!fits_int64(*position)) return std::unexpected(wrong_type("positionMs", "a 64-bit integer"));
    state.position_ms = position->get<std::int64_t>();
  }
  if (const json* ends = member(object, "queueEndsIn")) {
    // Unlike the other integers this one must be unsigned, so a negative count of seconds is
    // refused.
    if (!ends->is_number_unsigned() || !fits_int64(*ends)) {
      return std::unexpected(wrong_type("queueEndsIn", "a whole number of seconds"));
    }
    state.queue_ends_in_s = ends->get<std::int64_t>();
  }
  if (const json* volume = member(object, "volume")) {
    if (!volume->is_number()) return std::unexpected(wrong_type("volume", "a number"));
    state.volume = volume->get<double>();
  }
  // Each pair maps a body name to a member pointer, so the three optional flags share one check;
  // the first failing flag ends the parse.
  for (auto [name, field] : {std::pair{"playing", &QueueStateBody::playing}, std::pair{"muted", &QueueStateBody::muted},
                             std::pair{"currentStarred", &QueueStateBody::current_starred}}) {
    auto flag = optional_bool(object, name);
    if (!flag) return std::unexpected(flag.error());
    state.*field = *flag;
  }
  return state;
}

// Errors from the JSON parse pass through unchanged; only the reader's field errors get the "bad
// JSON: " prefix here.
template <typename Body>
std::expected<Body, std::string> parse_body(std::string_view text,
                                            std::expected<Body, std::string> (*read)(const json&)) {
  const auto object = common::parse_json_object(text);
  if (!object) return std::unexpected(object.error());
  auto body = read(*object);
  if (!body) return bad_json(body.error());
  return body;
}

std::expected<AddBody, std::string> read_add(const json& object) {
  const auto song = object.find("song");
  // Only absence is refused: "song": null passes here and is left to guest_song in Relay::add.
  if (song == object.end()) return std::unexpected("missing field \"song\"");
  auto name = optional_string(object, "name");
  if (!name) return std::unexpected(name.error());
  return AddBody{.song = *song, .name = std::move(*name)};
}

std::expected<ControlBody, std::string> read_control(const json& object) {
  // The contains check gives "missing field" for an absent action, while "action": null reads as
  // nullopt below and gets the wrong-type text.
  if (!object.contains("action")) return std::unexpected("missing field \"action\"");
  auto action = optional_string(object, "action");
  if (!action || !*action) return std::unexpected(wrong_type("action", "a string"));
  auto id = optional_string(object, "id");
  if (!id) return std::unexpected(id.error());
  // The id is capped at max_song_text bytes; "value" may be any non-null JSON, and Relay::control
  // checks only that it is there.
  if (*id && (*id)->size() > max_song_text) {
    return std::unexpected("field \"id\" is longer than " + std::to_string(max_song_text) + " bytes");
  }
  ControlBody control{.action = std::move(**action), .id = std::move(*id)};
  if (const json* value = member(object, "value")) control.value = *value;
  return control;
}

constexpr std::array<std::string_view, 8> control_actions = {"play_pause", "next", "prev",        "seek",
                                                             "set_volume", "toggle_mute", "star", "remove"};
constexpr std::array<std::string_view, 3> actions_with_value = {"seek", "set_volume", "remove"};

bool is_one_of(std::string_view action, std::span<const std::string_view> actions) {
  return std::find(actions.begin(), actions.end(), action) != actions.end();
}

// The string member "id" of a song, if it has one.
const std::string* song_id(const json& song) {
  if (!song.is_object()) return nullptr;
  const auto id = song.find("id");
  return id != song.end() && id->is_string() ? &id->get_ref<const std::string&>() : nullptr;
}

// Played songs are remembered this long, longer than any repeat window.
constexpr std::chrono::hours played_memory{24};
// A queue end further ahead than this is taken as this far; so is a song's length.
constexpr std::int64_t farthest_queue_end_s = 30 * 24 * 3600;

// A song's length in seconds, when it has a positive one.
std::optional<double> song_length(const json& song) {
  const auto length = song.find("duration");
  // The negated comparison also refuses NaN. Lengths are capped at 30 days (2592000 s), so one
  // song cannot push a start time further than that.
  if (length == song.end() || !length->is_number() || !(length->get<double>() > 0)) return std::nullopt;
  return std::min(length->get<double>(), static_cast<double>(farthest_queue_end_s));
}

// The member named first, or else the one named second, when present.
const json* either(const json& object, const char* first, const char* second) {
  // Presence only: a first member of any type, null included, hides the second.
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
  // A non-empty string cover path is left as is; otherwise one is built from a string cover-art
  // id, source "local" giving "/art/local/<encoded id>" and any other or no source
  // "/art/nd/<encoded id>".
  if (path && path->is_string() && !path->get_ref<const std::string&>().empty()) return;
  const json* cover = either(song, "coverArt", "cover_art");
  if (!cover || !cover->is_string()) return;
  const auto source = song.find("source");
  const bool local = source != song.end() && *source == "local";
  song["coverPath"] = std::string("/art/") + (local ? "local" : "nd") + "/" +
                      common::percent_encode(cover->get_ref<const std::string&>());
}

// The empty items array and null current give queue() an answer before the first publish, and
// owns() relies on "items" being there for at().
Relay::Relay() : snapshot_{{"items", json::array()}, {"current", nullptr}} {}

void Relay::publish(const QueueStateBody& state, Clock::time_point now) {
  // Items past published_items_limit are dropped from the end, so the kept ones keep the kiosk's
  // indices.
  const std::size_t kept = std::min(state.items.size(), published_items_limit);
  json items = std::vector<json>(state.items.begin(), state.items.begin() + static_cast<std::ptrdiff_t>(kept));
  // Clamps the current index into [0, kept]: with 10 items and index 3, items 3 to 9 are ahead;
  // index -2 gives 0, and index 900 with 500 kept gives 500, leaving only the current song ahead.
  const std::size_t first_ahead =
      state.current_index ? static_cast<std::size_t>(std::clamp<std::int64_t>(*state.current_index, 0, kept)) : 0;
  // Multisets, since one song may appear more than once; upcoming holds every kept id, including
  // those before the current index.
  std::multiset<std::string> upcoming;
  std::multiset<std::string> ahead;
  for (std::size_t i = 0; i < kept; ++i) {
    if (const std::string* id = song_id(items[i])) {
      upcoming.insert(*id);
      if (i >= first_ahead) ahead.insert(*id);
    }
  }
  const std::string* current_id = song_id(state.current);
  if (current_id) ahead.insert(*current_id);
  // Built before the lock is taken; absent fields and a non-finite volume become null, so every
  // snapshot has the same keys.
  json snapshot = {
      {"items", std::move(items)},
      {"current", state.current},
      {"positionMs", state.position_ms ? json(*state.position_ms) : json(nullptr)},
      {"volume", state.volume && std::isfinite(*state.volume) ? json(*state.volume) : json(nullptr)},
      {"playing", state.playing ? json(*state.playing) : json(nullptr)},
      {"muted", state.muted ? json(*state.muted) : json(nullptr)},
      {"currentStarred", state.current_starred ? json(*state.current_starred) : json(nullptr)},
      {"rules", rules_json(state.rules)},
  };
  std::optional<Closing> closing;
  // Needs both the closing text and its countdown; the countdown becomes a point on the steady
  // clock, so later checks compare against it without another publish.
  if (state.rules.closing_time && state.rules.closes_in_s) {
    closing = Closing{.at = now + std::chrono::seconds(*state.rules.closes_in_s), .time_text = *state.rules.closing_time};
  }
  std::optional<Clock::time_point> queue_ends_at;
  if (state.queue_ends_in_s) {
    // Capped at 30 days, as song lengths are.
    queue_ends_at = now + std::chrono::seconds(std::min(*state.queue_ends_in_s, farthest_queue_end_s));
  }
  // Everything a publish sets changes under one lock, so a reader never sees one publish's
  // snapshot with another's rules or id sets.
  std::lock_guard lock(snapshot_mutex_);
  snapshot_ = std::move(snapshot);
  upcoming_ = std::move(upcoming);
  ahead_ = std::move(ahead);
  rules_ = state.rules;
  closing_ = std::move(closing);
  queue_ends_at_ = queue_ends_at;
  // Entries older than 24 hours are forgotten; the current song is stamped on every publish, so
  // played_ holds the last time it was seen current, not when it started.
  std::erase_if(played_, [&](const auto& entry) { return now - entry.second > played_memory; });
  if (current_id) played_[*current_id] = now;
}

json Relay::queue(std::string_view guest, Clock::time_point now) const {
  json copy;
  {
    std::lock_guard lock(snapshot_mutex_);
    copy = snapshot_;
    // The closed flag is computed at the reader's now rather than stored, so it turns true without
    // a new publish.
    if (closing_) copy["rules"]["closed"] = now >= closing_->at;
  }
  // Guests' keys stay here: with another guest's key, a phone could pass for that guest.
  const auto for_guest = [&](json& song) {
    // Runs on the copy, outside the lock, for the current song and every item.
    add_cover_path(song);
    if (!song.is_object()) return;
    const auto key = song.find("guest");
    if (key == song.end()) return;
    // An empty guest key never matches, so a page without one sees no song as mine.
    const bool mine = !guest.empty() && key->is_string() && key->get_ref<const std::string&>() == guest;
    song.erase(key);
    if (mine) song["mine"] = true;
  };
  if (const auto items = copy.find("items"); items != copy.end() && items->is_array()) {
    for (json& song : *items) for_guest(song);
  }
  if (const auto current = copy.find("current"); current != copy.end()) for_guest(*current);
  return copy;
}

// Called with adds_mutex_ held: the song is playing, published ahead, or sent by a guest a moment
// ago and not yet published.
bool Relay::queued(const std::string& id, Clock::time_point now) const {
  // A sent song counts while still in the adds box (taken is max) or for taken_grace after a
  // drain; snapshot_mutex_ is taken only after this, keeping the lock order.
  const bool sent = std::ranges::any_of(guest_songs_, [&](const GuestSong& song) {
    return song.id == id && (song.taken == Clock::time_point::max() || now - song.taken < taken_grace);
  });
  std::lock_guard lock(snapshot_mutex_);
  return sent || ahead_.contains(id);
}

// Whether the published item at this index is one of the guest's own songs.
bool Relay::owns(std::string_view guest, const std::optional<json>& index) const {
  // The index counts positions in the published snapshot, after truncation to 500; a negative,
  // non-integer or out-of-range index, or an empty guest key, owns nothing.
  if (guest.empty() || !index || !fits_int64(*index) || index->get<std::int64_t>() < 0) return false;
  const auto at = static_cast<std::size_t>(index->get<std::int64_t>());
  std::lock_guard lock(snapshot_mutex_);
  const json& items = snapshot_.at("items");
  if (at >= items.size() || !items[at].is_object()) return false;
  const auto key = items[at].find("guest");
  return key != items[at].end() && key->is_string() && key->get_ref<const std::string&>() == guest;
}

bool Relay::closed(Clock::time_point now) const {
  std::lock_guard lock(snapshot_mutex_);
  return closing_ && now >= closing_->at;
}

// Called with adds_mutex_ held: when a song added now would start, after the published queue and
// the guests' songs not yet in it (in the adds box, or taken by the kiosk since its last publish);
// unknown when the queue's end or such a song's length is.
std::optional<Relay::Clock::time_point> Relay::new_song_starts(Clock::time_point now) const {
  std::lock_guard lock(snapshot_mutex_);
  if (!queue_ends_at_) return std::nullopt;
  // A queue end already past means the song would start now. Example: end 600 s ahead, a 180 s
  // song in the box and a 240 s song taken 2 s ago and not yet published give now + 1020 s.
  auto starts = std::max(now, *queue_ends_at_);
  for (const GuestSong& song : guest_songs_) {
    // A taken song already among the published items is skipped, its length being inside the
    // queue's end; so is one taken taken_grace or more ago and never published.
    const bool unpublished = song.taken == Clock::time_point::max() ||
                             (now - song.taken < taken_grace && !upcoming_.contains(song.id));
    if (!unpublished) continue;
    // One unpublished song of unknown length makes the whole start unknown.
    if (!song.seconds) return std::nullopt;
    starts += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*song.seconds));
  }
  return starts;
}

// Called with adds_mutex_ held. Forgets songs that no longer wait.
std::size_t Relay::waiting_songs(const std::string& client, Clock::time_point now) {
  std::lock_guard lock(snapshot_mutex_);
  // Matching is by id alone, so a record stays while any published item, before or after the
  // current one, has that id.
  std::erase_if(guest_songs_, [&](const GuestSong& song) {
    return song.taken != Clock::time_point::max() && now - song.taken >= taken_grace && !upcoming_.contains(song.id);
  });
  // Counts by client address, not by guest key.
  return static_cast<std::size_t>(
      std::ranges::count(guest_songs_, client, &GuestSong::client));
}

std::expected<void, Refusal> Relay::add(AddBody body, const std::string& client, const std::string& guest,
                                        Clock::time_point now) {
  auto song = guest_song(body.song);
  if (!song) return std::unexpected(song.error());
  if (body.name) {
    const std::string_view name = common::trim(*body.name);
    // The trimmed name, cut to max_song_text bytes; a blank name adds nothing.
    if (!name.empty()) (*song)["addedBy"] = std::string(name.substr(0, max_song_text));
  }
  (*song)["guest"] = guest;
  // id refers into *song and stays valid until the move into adds_, which is why guest_songs_
  // copies it first.
  const std::string& id = (*song)["id"].get_ref<const std::string&>();
  // Held to the end, so the checks and the push are one step against other adds and drains.
  std::lock_guard lock(adds_mutex_);
  {
    // queued locks snapshot_mutex_ itself and std::mutex is not recursive, so it runs before
    // snapshot_lock; the copies let the lock drop before new_song_starts takes it again.
    const bool waiting = queued(id, now);
    std::unique_lock snapshot_lock(snapshot_mutex_);
    const GuestRules rules = rules_;
    const std::optional<Closing> closing = closing_;
    const auto played = played_.find(id);
    const std::optional<Clock::time_point> last_played =
        played == played_.end() ? std::nullopt : std::optional(played->second);
    snapshot_lock.unlock();
    // Both rule refusals come before the per-guest limit, so a guest at the limit still hears the
    // rule's reason.
    if (auto refusal = repeat_refusal(rules, waiting, last_played, now)) return std::unexpected(*refusal);
    if (auto refusal = closing_refusal(closing, new_song_starts(now), now)) return std::unexpected(*refusal);
  }
  // Loaded once so the check and the text agree; a limit of 1 gives "You already have 1 song
  // waiting".
  const std::size_t limit = songs_per_guest_.load();
  if (limit != 0 && waiting_songs(client, now) >= limit) {
    return std::unexpected(Refusal("You already have " + std::to_string(limit) + (limit == 1 ? " song" : " songs") +
                                       " waiting",
                                   429));
  }
  // A full box refuses with the default status 400.
  if (adds_.size() >= box_limit) return std::unexpected("queue is full — try again in a moment");
  guest_songs_.push_back({.client = client, .id = id, .seconds = song_length(*song)});
  adds_.push_back(std::move(*song));
  return {};
}

std::expected<void, Refusal> Relay::control(ControlBody body, std::string_view guest, Clock::time_point now) {
  // "value": null counts as missing for seek, set_volume and remove.
  if (!is_one_of(body.action, control_actions)) return std::unexpected("unknown control action: " + body.action);
  if (!body.value && is_one_of(body.action, actions_with_value)) {
    return std::unexpected("control " + body.action + " requires a value");
  }
  GuestRules rules;
  {
    std::lock_guard lock(snapshot_mutex_);
    rules = rules_;
  }
  // Only a remove under the own rule looks up ownership; control_refusal gets it together with
  // whether the closing point has passed.
  const bool own_song = body.action == "remove" && rules.remove == RemoveRule::own && owns(guest, body.value);
  if (auto refusal = control_refusal(rules, body.action, own_song, closed(now))) return std::unexpected(*refusal);
  // A stored control always carries "value", null when none was sent, and "id" only when one was.
  json stored = {{"action", body.action}, {"value", body.value ? std::move(*body.value) : json(nullptr)}};
  if (body.id) stored["id"] = std::move(*body.id);
  std::lock_guard lock(controls_mutex_);
  if (controls_.size() >= box_limit) return std::unexpected("control queue full");
  controls_.push_back(std::move(stored));
  return {};
}

std::vector<json> Relay::drain_adds(Clock::time_point now) {
  std::lock_guard lock(adds_mutex_);
  // Songs still in the box get now as their taken time; ones taken by an earlier drain keep
  // theirs, so their grace is not extended.
  for (GuestSong& song : guest_songs_) song.taken = std::min(song.taken, now);
  return std::exchange(adds_, {});
}

std::vector<json> Relay::drain_controls() {
  std::lock_guard lock(controls_mutex_);
  return std::exchange(controls_, {});
}

}  // namespace queue_server
