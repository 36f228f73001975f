// The kiosk's playback session (the queue, the current song and its position, playing or
// paused, the Auto DJ latch) in playback.json, so that a start after a crash or a power cut can
// resume it; and a marker file that exists while the program runs, so that a start can tell a
// crash from a clean quit. The session is the interface's own JSON object: the shell keeps it
// whole and only checks that it is one.
#pragma once
#include <cstddef>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>

#include "common/json.hpp"

namespace shell {

inline constexpr std::size_t max_playback_session_bytes = 4 * 1024 * 1024;

class PlaybackStore {
 public:
  PlaybackStore(std::filesystem::path session_file, std::filesystem::path running_marker)
      : session_file_(std::move(session_file)), running_marker_(std::move(running_marker)) {}

  // At start, once: notes whether the previous run left its marker behind (it ended without
  // end_session: a crash, a kill or a power cut), then puts the marker down for this run.
  void begin_session();
  // A clean quit: removes the marker.
  void end_session();
  bool previous_run_crashed() const { return previous_run_crashed_; }

  // The saved session; null when there is none, and null with one log line when the file is
  // unreadable, too large or not a JSON object.
  common::json load();
  // Replaces the saved session (crash-safe: a temporary file, flushed, renamed over the old one).
  // Anything but an object, or an object too large, is refused and the old file stays.
  std::expected<void, std::string> save(const common::json& session);

 private:
  const std::filesystem::path session_file_;
  const std::filesystem::path running_marker_;
  bool previous_run_crashed_ = false;
  std::mutex mutex_;  // serialises reads and writes of the session file
};

}  // namespace shell
