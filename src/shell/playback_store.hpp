// The kiosk's playback session (the queue, the current song and its position, playing or
// paused, the Auto DJ latch) in playback.json, so that a start after a crash or a power cut can
// resume it; and a marker file that exists while the program runs, so that a start can tell a
// crash from a clean quit. The session is the interface's own JSON object: the shell keeps it
// whole and only checks that it is one. A playing song's position moves every few seconds and
// the queue may be megabytes, so the position is also saved alone, in a small file of its own
// that a load applies while its song is still the session's current one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>

#include "common/json.hpp"

namespace shell {

inline constexpr std::size_t max_playback_session_bytes = 4 * 1024 * 1024;

// Where the current song is: its index in the queue, its id and the seconds played.
struct PlaybackPosition {
  std::int64_t current_index = 0;
  std::string song_id;
  double position = 0;
};

class PlaybackStore {
 public:
  PlaybackStore(std::filesystem::path session_file, std::filesystem::path position_file,
                std::filesystem::path running_marker)
      : session_file_(std::move(session_file)),
        position_file_(std::move(position_file)),
        running_marker_(std::move(running_marker)) {}

  // At start, once: notes whether the previous run left its marker behind (it ended without
  // end_session: a crash, a kill or a power cut), then puts the marker down for this run.
  void begin_session();
  // A clean quit: removes the marker.
  void end_session();
  bool previous_run_crashed() const { return previous_run_crashed_; }

  // The saved session, with the position saved since when its song is still the current one;
  // null when there is none, and null with one log line when the file is unreadable, too large
  // or not a JSON object.
  common::json load();
  // Replaces the saved session (crash-safe: a temporary file, flushed, renamed over the old one),
  // and drops the position saved alone before it. Anything but an object, or an object too
  // large, is refused and the old file stays.
  std::expected<void, std::string> save(const common::json& session);
  // Replaces the position saved alone (crash-safe as above).
  std::expected<void, std::string> save_position(const PlaybackPosition& position);

 private:
  const std::filesystem::path session_file_;
  const std::filesystem::path position_file_;
  const std::filesystem::path running_marker_;
  bool previous_run_crashed_ = false;
  std::mutex mutex_;  // serialises reads and writes of the session file
};

}  // namespace shell
