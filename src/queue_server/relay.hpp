// The queue relay: the snapshot the kiosk publishes, and the two mailboxes of guests' adds and
// controls that the kiosk drains. Each guest (client address) may have a limited number of songs
// waiting: in the adds box, taken by the kiosk a moment ago, or in the published upcoming queue.
// The kiosk publishes its rules for guests with the queue; adds and controls are checked by them.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/json.hpp"
#include "queue_server/guest_rules.hpp"
#include "queue_server/refusal.hpp"

namespace queue_server {

// POST "/api/state": the kiosk's queue and playback state.
struct QueueStateBody {
  std::vector<common::json> items;  // a guest's song carries its guest's key as "guest"
  common::json current;  // null when absent
  std::optional<std::int64_t> current_index;  // of the current song in items
  std::optional<std::int64_t> position_ms;
  std::optional<double> volume;
  std::optional<bool> playing;
  std::optional<bool> muted;
  std::optional<bool> current_starred;
  // Seconds from the publish until the queue runs out, when every queued song's length is known.
  std::optional<std::int64_t> queue_ends_in_s;
  GuestRules rules;
};

// POST "/api/queue/add": a song picked by a guest and the guest's name.
struct AddBody {
  common::json song;
  std::optional<std::string> name;
};

// POST "/api/control": a transport control, its argument and, for a remove, the id of the song
// the guest saw at that place (the kiosk leaves a queue that moved on alone).
struct ControlBody {
  std::string action;
  std::optional<common::json> value;
  std::optional<std::string> id;
};

// Body parsers; failures begin "bad JSON: ".
std::expected<QueueStateBody, std::string> parse_queue_state(std::string_view text);
std::expected<AddBody, std::string> parse_add(std::string_view text);
std::expected<ControlBody, std::string> parse_control(std::string_view text);

class Relay {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t box_limit = 200;
  // Songs of the published queue beyond this many are not kept: phones show the first ones.
  static constexpr std::size_t published_items_limit = 500;
  static constexpr std::size_t default_songs_per_guest = 5;
  // A song the kiosk took counts as waiting this long even before a publish shows it queued.
  static constexpr std::chrono::seconds taken_grace{5};

  Relay();

  // Remembers when each current song was seen, for the repeat window, and places the closing time
  // and the queue's end on the relay's clock.
  void publish(const QueueStateBody& state, Clock::time_point now = Clock::now());
  // The published snapshot with cover paths added to its songs, as the guest with this key sees
  // it: guests' keys are left out, and the guest's own songs are marked "mine". With a closing
  // time the rules say whether it has passed ("closed").
  common::json queue(std::string_view guest = {}, Clock::time_point now = Clock::now()) const;
  // Queues a guest's song (fields checked by guest_song) under the guest's key. Refused with 409
  // by the rules (a song queued or played again, closed, or one that would start after closing:
  // after the published queue and the songs still in the adds box), with 429 when the guest
  // already has songs_per_guest songs waiting, with 400 when the box is full.
  std::expected<void, Refusal> add(AddBody body, const std::string& client, const std::string& guest,
                                   Clock::time_point now = Clock::now());
  // 0 means no limit.
  void set_songs_per_guest(std::size_t limit) { songs_per_guest_.store(limit); }
  std::size_t songs_per_guest() const { return songs_per_guest_.load(); }
  // Stores a control the rules allow to this guest (403 otherwise).
  std::expected<void, Refusal> control(ControlBody body, std::string_view guest, Clock::time_point now = Clock::now());
  // Takes everything waiting, in arrival order, leaving the box empty.
  std::vector<common::json> drain_adds(Clock::time_point now = Clock::now());
  std::vector<common::json> drain_controls();

 private:
  struct GuestSong {
    std::string client;
    std::string id;
    std::optional<double> seconds;  // the song's length, when the guest's page sent one
    Clock::time_point taken = Clock::time_point::max();  // max while still in the adds box
  };
  std::size_t waiting_songs(const std::string& client, Clock::time_point now);
  bool queued(const std::string& id, Clock::time_point now) const;
  bool owns(std::string_view guest, const std::optional<common::json>& index) const;
  bool closed(Clock::time_point now) const;
  std::optional<Clock::time_point> new_song_starts(Clock::time_point now) const;

  // Lock order: adds_mutex_ before snapshot_mutex_.
  mutable std::mutex snapshot_mutex_;
  common::json snapshot_;                  // guarded by snapshot_mutex_
  std::multiset<std::string> upcoming_;    // ids of the published items; guarded by snapshot_mutex_
  std::multiset<std::string> ahead_;       // ids of the current item and those after it; guarded by snapshot_mutex_
  GuestRules rules_;                       // guarded by snapshot_mutex_
  std::optional<Closing> closing_;         // guarded by snapshot_mutex_
  std::optional<Clock::time_point> queue_ends_at_;  // guarded by snapshot_mutex_
  std::unordered_map<std::string, Clock::time_point> played_;  // last seen current, by id; guarded by snapshot_mutex_
  std::mutex adds_mutex_;
  std::vector<common::json> adds_;         // guarded by adds_mutex_
  std::vector<GuestSong> guest_songs_;     // who added what, oldest first; guarded by adds_mutex_
  std::atomic<std::size_t> songs_per_guest_{default_songs_per_guest};
  std::mutex controls_mutex_;
  std::vector<common::json> controls_;  // guarded by controls_mutex_
};

// Adds "coverPath" "/art/<local|nd>/<encoded coverArt>" to a song object that has a cover-art id
// but no cover path of its own.
void add_cover_path(common::json& song);

}  // namespace queue_server
