// The operator's rules for guests, published by the kiosk with its queue: fair turns with a
// window in which a song is not taken again, and which controls guests may use. Without rules
// (a kiosk that publishes none) everything is allowed and nothing is refused as a repeat.
#pragma once
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "queue_server/refusal.hpp"

namespace queue_server {

enum class RemoveRule { any, own, none };

struct GuestRules {
  bool fair_turns = false;
  std::chrono::minutes repeat_window{0};  // applies with fair turns only; 0: off
  bool skip = true;                       // next, prev and seek
  bool play_pause = true;
  bool volume = true;                     // set_volume and toggle_mute
  RemoveRule remove = RemoveRule::any;
};

// The "rules" member of a published state: {"fairTurns", "repeatWindowMin", "skip", "playPause",
// "volume", "remove": "any" | "own" | "none"}, each optional; null gives the defaults.
std::expected<GuestRules, std::string> read_guest_rules(const common::json& rules);
// The same form, complete, as phones read it to hide what is not allowed.
common::json rules_json(const GuestRules& rules);

// Nothing when the guest may send the control, else the 403 refusal with the text the guest sees.
// `own_song` says whether a remove names one of the guest's own songs.
std::optional<Refusal> control_refusal(const GuestRules& rules, std::string_view action, bool own_song);

// With fair turns on, a song already waiting (or playing) is refused, and so is one that played
// within the repeat window before now.
std::optional<Refusal> repeat_refusal(const GuestRules& rules, bool queued,
                                      std::optional<std::chrono::steady_clock::time_point> last_played,
                                      std::chrono::steady_clock::time_point now);

// Who a guest is for fair turns and own songs: the random id the guest page keeps (8 to 64 letters,
// digits, "-" or "_"), or else the name the guest gives, or else the phone's address.
std::string guest_key(std::optional<std::string_view> page_id, std::optional<std::string_view> name,
                      std::string_view client_address);

}  // namespace queue_server
