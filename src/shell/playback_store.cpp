/*
 * Keeps the interface's session JSON in one file, the current song's position in a second, small
 * file, and a marker file for the current run. begin_session and end_session put down and remove
 * the marker. save replaces the session and removes the position file; save_position replaces only
 * the position. load reads the session and adds the saved seconds when the position file's index
 * and song id still match the session's current entry. The mutex serialises load, save and
 * save_position with each other; the marker calls do not take it.
 */
#include "shell/playback_store.hpp"

#include <optional>
#include <system_error>

#include "common/files.hpp"
#include "common/log.hpp"

namespace shell {

void PlaybackStore::begin_session() {
  std::error_code error;
  // If existence cannot be checked, the result is false, so the run counts as clean.
  previous_run_crashed_ = std::filesystem::exists(running_marker_, error);
  if (previous_run_crashed_) common::log_line("the previous run ended unexpectedly; its playback can be resumed");
  // A marker left by a crashed run is overwritten.
  if (auto written = common::write_file_atomically(running_marker_, "running\n"); !written) {
    common::log_line("run marker not written: " + written.error());
  }
}

void PlaybackStore::end_session() {
  std::error_code error;
  // Removing a missing marker is not an error.
  std::filesystem::remove(running_marker_, error);
  if (error) common::log_line("run marker not removed: " + error.message());
}

namespace {

constexpr std::size_t max_position_bytes = 4096;

// The position saved alone, when the file holds one whose song is the session's current song.
std::optional<double> position_of_current_song(const std::filesystem::path& file, const common::json& session) {
  std::error_code error;
  // A missing position file means no position, without a log line.
  if (!std::filesystem::exists(file, error)) return std::nullopt;
  const auto text = common::read_plain_file(file, max_position_bytes);
  // A file that cannot be read, or one over 4096 bytes, gives null, which fails the object test
  // below.
  const common::json saved = text ? common::json::parse(*text, nullptr, /*allow_exceptions=*/false) : common::json();
  const auto index = session.find("currentIndex");
  const auto queue = session.find("queue");
  if (!saved.is_object() || index == session.end() || !index->is_number_integer() || queue == session.end() ||
      !queue->is_array() || saved.value("currentIndex", common::json()) != *index) {
    return std::nullopt;
  }
  const std::int64_t current = index->get<std::int64_t>();
  // Rejects indexes outside the queue, e.g. -1, or 5 in a five-song queue.
  if (current < 0 || static_cast<std::uint64_t>(current) >= queue->size()) return std::nullopt;
  const common::json& song = (*queue)[static_cast<std::size_t>(current)];
  const auto position = saved.find("position");
  // The song id is also compared as a JSON value, so the string "42" does not match the number 42.
  if (!song.is_object() || !song.contains("id") || saved.value("songId", common::json()) != song["id"] ||
      position == saved.end() || !position->is_number()) {
    return std::nullopt;
  }
  return position->get<double>();
}

}  // namespace

common::json PlaybackStore::load() {
  std::lock_guard lock(mutex_);
  std::error_code error;
  // No session file means no session, without a log line.
  if (!std::filesystem::exists(session_file_, error)) return nullptr;
  const auto text = common::read_plain_file(session_file_, max_playback_session_bytes);
  common::json session = text ? common::json::parse(*text, nullptr, /*allow_exceptions=*/false) : common::json();
  if (!session.is_object()) {
    common::log_line("playback session " + session_file_.string() + " is unreadable; starting with an empty queue");
    return nullptr;
  }
  // Overwrites any "position" the session object itself holds.
  if (const auto position = position_of_current_song(position_file_, session)) session["position"] = *position;
  return session;
}

std::expected<void, std::string> PlaybackStore::save(const common::json& session) {
  // Both checks run before the lock; the size limit applies to the compact text.
  if (!session.is_object()) return std::unexpected("the playback session must be an object");
  const std::string text = common::to_compact(session);
  if (text.size() > max_playback_session_bytes) return std::unexpected("the playback session is too large");
  std::lock_guard lock(mutex_);
  if (auto written = common::write_file_atomically(session_file_, text); !written) {
    common::log_line("playback session not saved: " + written.error());
    return std::unexpected("Playback could not be saved: " + written.error());
  }
  std::error_code error;
  // Without this, a position saved for the previous session could still match the new one by index
  // and id.
  std::filesystem::remove(position_file_, error);
  if (error) common::log_line("playback position not removed: " + error.message());
  return {};
}

std::expected<void, std::string> PlaybackStore::save_position(const PlaybackPosition& position) {
  // The object is built before the lock is taken.
  const common::ordered_json saved = {
      {"currentIndex", position.current_index}, {"songId", position.song_id}, {"position", position.position}};
  std::lock_guard lock(mutex_);
  if (auto written = common::write_file_atomically(position_file_, common::to_compact(saved)); !written) {
    common::log_line("playback position not saved: " + written.error());
    return std::unexpected("Playback could not be saved: " + written.error());
  }
  return {};
}

}  // namespace shell
