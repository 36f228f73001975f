// The queue relay: the snapshot the kiosk publishes, and the two mailboxes of guests' adds and
// controls that the kiosk drains.
#pragma once
#include <cstddef>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace queue_server {

// POST "/api/state": the kiosk's queue and playback state.
struct QueueStateBody {
  std::vector<common::json> items;
  common::json current;  // null when absent
  std::optional<std::int64_t> position_ms;
  std::optional<double> volume;
  std::optional<bool> playing;
  std::optional<bool> muted;
  std::optional<bool> current_starred;
};

// POST "/api/queue/add": a song picked by a guest and the guest's name.
struct AddBody {
  common::json song;
  std::optional<std::string> name;
};

// POST "/api/control": a transport control and its argument.
struct ControlBody {
  std::string action;
  std::optional<common::json> value;
};

// Body parsers; failures begin "bad JSON: ".
std::expected<QueueStateBody, std::string> parse_queue_state(std::string_view text);
std::expected<AddBody, std::string> parse_add(std::string_view text);
std::expected<ControlBody, std::string> parse_control(std::string_view text);

class Relay {
 public:
  static constexpr std::size_t box_limit = 200;

  Relay();

  void publish(const QueueStateBody& state);
  // The published snapshot with cover paths added to its songs.
  common::json queue() const;
  std::expected<void, std::string> add(AddBody body);
  std::expected<void, std::string> control(ControlBody body);
  // Takes everything waiting, in arrival order, leaving the box empty.
  std::vector<common::json> drain_adds();
  std::vector<common::json> drain_controls();

 private:
  mutable std::mutex snapshot_mutex_;
  common::json snapshot_;  // guarded by snapshot_mutex_
  std::mutex adds_mutex_;
  std::vector<common::json> adds_;  // guarded by adds_mutex_
  std::mutex controls_mutex_;
  std::vector<common::json> controls_;  // guarded by controls_mutex_
};

// Adds "coverPath" "/art/<local|nd>/<encoded coverArt>" to a song object that has a cover-art id
// but no cover path of its own.
void add_cover_path(common::json& song);

}  // namespace queue_server
