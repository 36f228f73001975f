// The operator's rules for guests, published by the kiosk with its queue: fair turns with a
// window in which a song is not taken again, which controls guests may use, and the venue's
// closing time. Without rules (a kiosk that publishes none) everything is allowed and nothing is
// refused as a repeat or as too late.
#pragma once
#include <chrono>
#include <cstdint>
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
  // The closing time as the kiosk shows it ("23:00") and the seconds from the publish until then
  // (zero or less: closed). Both present or both absent (closing time off).
  std::optional<std::string> closing_time;
  std::optional<std::int64_t> closes_in_s;
};

// The closing time on the relay's clock.
struct Closing {
  std::chrono::steady_clock::time_point at;
  std::string time_text;
};

// The "rules" member of a published state: {"fairTurns", "repeatWindowMin", "skip", "playPause",
// "volume", "remove": "any" | "own" | "none", "closingTime": "HH:MM", "closesIn": seconds}, each
// optional; null gives the defaults. "closingTime" and "closesIn" come together or not at all.
std::expected<GuestRules, std::string> read_guest_rules(const common::json& rules);
// The same form, complete (the closing members only with a closing time), as phones read it to
// hide what is not allowed.
common::json rules_json(const GuestRules& rules);

// Nothing when the guest may send the control, else the 403 refusal with the text the guest sees.
// `own_song` says whether a remove names one of the guest's own songs. After closing time the
// controls that could start a song (play, next, previous) are refused too.
std::optional<Refusal> control_refusal(const GuestRules& rules, std::string_view action, bool own_song,
                                       bool closed = false);

// With a closing time, an add is refused (409) once it has passed, and when the song would start
// at or after it. `song_starts` is unknown when a queued song's length is.
std::optional<Refusal> closing_refusal(const std::optional<Closing>& closing,
                                       std::optional<std::chrono::steady_clock::time_point> song_starts,
                                       std::chrono::steady_clock::time_point now);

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
