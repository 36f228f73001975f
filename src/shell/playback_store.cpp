#include "shell/playback_store.hpp"

#include <system_error>

#include "common/files.hpp"
#include "common/log.hpp"

namespace shell {

void PlaybackStore::begin_session() {
  std::error_code error;
  previous_run_crashed_ = std::filesystem::exists(running_marker_, error);
  if (previous_run_crashed_) common::log_line("the previous run ended unexpectedly; its playback can be resumed");
  if (auto written = common::write_file_atomically(running_marker_, "running\n"); !written) {
    common::log_line("run marker not written: " + written.error());
  }
}

void PlaybackStore::end_session() {
  std::error_code error;
  std::filesystem::remove(running_marker_, error);
  if (error) common::log_line("run marker not removed: " + error.message());
}

common::json PlaybackStore::load() {
  std::lock_guard lock(mutex_);
  std::error_code error;
  if (!std::filesystem::exists(session_file_, error)) return nullptr;
  const auto text = common::read_plain_file(session_file_, max_playback_session_bytes);
  common::json session = text ? common::json::parse(*text, nullptr, /*allow_exceptions=*/false) : common::json();
  if (!session.is_object()) {
    common::log_line("playback session " + session_file_.string() + " is unreadable; starting with an empty queue");
    return nullptr;
  }
  return session;
}

std::expected<void, std::string> PlaybackStore::save(const common::json& session) {
  if (!session.is_object()) return std::unexpected("the playback session must be an object");
  const std::string text = common::to_compact(session);
  if (text.size() > max_playback_session_bytes) return std::unexpected("the playback session is too large");
  std::lock_guard lock(mutex_);
  if (auto written = common::write_file_atomically(session_file_, text); !written) {
    common::log_line("playback session not saved: " + written.error());
    return std::unexpected("Playback could not be saved: " + written.error());
  }
  return {};
}

}  // namespace shell
