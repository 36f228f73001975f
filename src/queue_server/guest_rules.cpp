/*
 * Turns the kiosk's published "rules" object into GuestRules, writes those rules back as JSON for
 * phones, and decides the refusals for controls, repeat adds and adds near closing time.
 * read_guest_rules checks each optional member in turn, returns the first error text it meets, and
 * clamps numbers into fixed ranges. rules_json writes every member back, using the same name table
 * for "remove". The refusal functions only inspect values the caller passes in and return nullopt
 * when the request is allowed. guest_key picks the identity string that fair turns and own-song
 * checks compare.
 */
#include "queue_server/guest_rules.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "common/text.hpp"

namespace queue_server {
namespace {

using common::json;

// Used both to parse "remove" and to write it back; rules_json dereferences its search result, so
// every RemoveRule value needs an entry here.
constexpr std::array<std::pair<std::string_view, RemoveRule>, 3> remove_rules = {
    {{"any", RemoveRule::any}, {"own", RemoveRule::own}, {"none", RemoveRule::none}}};

// Minutes longer than a day are taken as a day.
constexpr std::uint64_t longest_window_min = 24 * 60;
// A closing time is a short clock text such as "23:00" or "11:45 PM".
constexpr std::size_t longest_closing_text = 16;
// Seconds until closing are kept within a few days either way.
constexpr std::int64_t farthest_closing_s = 7 * 24 * 3600;

std::string must_be(std::string_view name, std::string_view what) {
  // Builds the error text, e.g. rules field "skip" must be a boolean.
  return "rules field \"" + std::string(name) + "\" must be " + std::string(what);
}

const json* present(const json& object, const char* name) {
  const auto it = object.find(name);
  // An absent member and a null member both count as missing, so {"skip": null} keeps the default.
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

std::expected<GuestRules, std::string> read_guest_rules(const json& object) {
  GuestRules rules;
  // A null object gives the default rules: everything allowed, with no fair turns and no closing
  // time.
  if (object.is_null()) return rules;
  if (!object.is_object()) return std::unexpected("field \"rules\" must be an object");
  // Each name is paired with a pointer to its bool member; only true or false is accepted, so
  // "skip": 0 is refused.
  for (auto [name, field] : {std::pair{"fairTurns", &GuestRules::fair_turns}, std::pair{"skip", &GuestRules::skip},
                             std::pair{"playPause", &GuestRules::play_pause}, std::pair{"volume", &GuestRules::volume}}) {
    const json* value = present(object, name);
    if (!value) continue;
    if (!value->is_boolean()) return std::unexpected(must_be(name, "a boolean"));
    rules.*field = value->get<bool>();
  }
  if (const json* window = present(object, "repeatWindowMin")) {
    // Parsed whole numbers of zero and up are unsigned; negative ones and fractions are refused.
    if (!window->is_number_unsigned()) return std::unexpected(must_be("repeatWindowMin", "a whole number of minutes"));
    // A whole number of minutes is capped at one day: 90 stays 90, 5000 becomes 1440.
    rules.repeat_window = std::chrono::minutes(std::min<std::uint64_t>(window->get<std::uint64_t>(), longest_window_min));
  }
  if (const json* remove = present(object, "remove")) {
    const auto found = std::ranges::find_if(remove_rules, [&](const auto& rule) {
      // A non-string value never matches, and the comparison is case-sensitive, so "Any" or 1 both
      // end in the error below.
      return remove->is_string() && remove->get_ref<const std::string&>() == rule.first;
    });
    if (found == remove_rules.end()) return std::unexpected(must_be("remove", "\"any\", \"own\" or \"none\""));
    rules.remove = found->second;
  }
  const json* closing_time = present(object, "closingTime");
  const json* closes_in = present(object, "closesIn");
  // The presence flags are compared as booleans: exactly one of the two present is an error.
  if (!closing_time != !closes_in) return std::unexpected("rules fields \"closingTime\" and \"closesIn\" come together");
  if (closing_time) {
    // The length is counted in bytes: an empty text or one longer than 16 bytes is refused.
    if (!closing_time->is_string() || closing_time->get_ref<const std::string&>().empty() ||
        closing_time->get_ref<const std::string&>().size() > longest_closing_text) {
      return std::unexpected(must_be("closingTime", "a short clock time"));
    }
    // Only integers pass here, so a fractional value such as 10.5 is refused.
    if (!closes_in->is_number_integer()) return std::unexpected(must_be("closesIn", "a whole number of seconds"));
    rules.closing_time = closing_time->get<std::string>();
    // Positive counts are capped and negative ones floored at one week (604800 s): 1000000000
    // becomes 604800, and -1000000000 becomes -604800.
    rules.closes_in_s = closes_in->is_number_unsigned()
                            ? static_cast<std::int64_t>(std::min<std::uint64_t>(closes_in->get<std::uint64_t>(),
                                                                                farthest_closing_s))
                            : std::max(closes_in->get<std::int64_t>(), -farthest_closing_s);
  }
  return rules;
}

json rules_json(const GuestRules& rules) {
  const auto remove = std::ranges::find(remove_rules, rules.remove, &std::pair<std::string_view, RemoveRule>::second);
  json object = {{"fairTurns", rules.fair_turns},
                 {"repeatWindowMin", rules.repeat_window.count()},
                 {"skip", rules.skip},
                 {"playPause", rules.play_pause},
                 {"volume", rules.volume},
                 {"remove", std::string(remove->first)}};
  // The closing members are written only when both fields are set, which read_guest_rules
  // guarantees.
  if (rules.closing_time && rules.closes_in_s) {
    object["closingTime"] = *rules.closing_time;
    object["closesIn"] = *rules.closes_in_s;
  }
  return object;
}

std::optional<Refusal> control_refusal(const GuestRules& rules, std::string_view action, bool own_song,
                                       bool closed) {
  const auto off = [](const char* text) { return std::optional<Refusal>(Refusal(text, 403)); };
  // The closed check comes first, so after closing its text wins over the rule texts; seek is not
  // blocked by closing.
  if (closed && (action == "play_pause" || action == "next" || action == "prev")) return off("Closed for tonight");
  if (!rules.skip && (action == "next" || action == "prev" || action == "seek")) {
    return off("Skipping is switched off here");
  }
  if (!rules.play_pause && action == "play_pause") return off("Play and pause are switched off here");
  if (!rules.volume && (action == "set_volume" || action == "toggle_mute")) return off("Volume is switched off here");
  if (action == "remove") {
    if (rules.remove == RemoveRule::none) return off("Removing songs is switched off here");
    // Under the own rule, a remove passes only when the caller says the song is the guest's own.
    if (rules.remove == RemoveRule::own && !own_song) return off("You can remove your own songs only");
  }
  return std::nullopt;
}

std::optional<Refusal> repeat_refusal(const GuestRules& rules, bool queued,
                                      std::optional<std::chrono::steady_clock::time_point> last_played,
                                      std::chrono::steady_clock::time_point now) {
  // With fair turns off, both checks are skipped, even when a repeat window is set.
  if (!rules.fair_turns) return std::nullopt;
  if (queued) return Refusal("Already in the queue", 409);
  // A window of 0 or an unknown last play passes. With a 60-minute window, a song played 59
  // minutes ago is refused, and one played exactly 60 minutes ago is allowed, because the
  // comparison is strict.
  if (rules.repeat_window.count() > 0 && last_played && now - *last_played < rules.repeat_window) {
    return Refusal("Already played tonight", 409);
  }
  return std::nullopt;
}

std::optional<Refusal> closing_refusal(const std::optional<Closing>& closing,
                                       std::optional<std::chrono::steady_clock::time_point> song_starts,
                                       std::chrono::steady_clock::time_point now) {
  if (!closing) return std::nullopt;
  // The closing moment itself already counts as closed.
  if (now >= closing->at) return Refusal("Closed for tonight", 409);
  // A song that would start exactly at closing is refused; an unknown start time passes.
  if (song_starts && *song_starts >= closing->at) {
    return Refusal("This song would start after closing time (" + closing->time_text + ")", 409);
  }
  return std::nullopt;
}

std::string guest_key(std::optional<std::string_view> page_id, std::optional<std::string_view> name,
                      std::string_view client_address) {
  const auto id_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  };
  // The page id wins only if it is 8 to 64 characters long and each character is an ASCII letter,
  // digit, "-" or "_"; the prefixes keep ids, names and addresses from colliding with each other.
  if (page_id && page_id->size() >= 8 && page_id->size() <= 64 && std::ranges::all_of(*page_id, id_char)) {
    return "id:" + std::string(*page_id);
  }
  if (name) {
    // A name that is blank after trimming falls through to the address.
    if (const std::string_view trimmed = common::trim(*name); !trimmed.empty()) return "name:" + std::string(trimmed);
  }
  return "address:" + std::string(client_address);
}

}  // namespace queue_server
