// Tells the operator when a newer version exists: fetches the maker's manifest, compares its
// version with ours and remembers the result in updates.json. Nothing is downloaded or installed.
#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace shell {

// The content of updates.json.
struct UpdateState {
  std::int64_t last_checked = 0;                      // seconds since the epoch of the last successful fetch
  std::optional<std::string> seen_version;            // the version the operator dismissed
  std::optional<std::string> latest_version;          // a newer version found by the last fetch
  std::optional<std::vector<std::string>> changelog;  // that version's changelog

  bool operator==(const UpdateState&) const = default;
};

// The answer to the interface.
struct UpdateStatus {
  bool update_available = false;
  std::string current_version;
  std::optional<std::string> latest_version;
  std::vector<std::string> changelog;
  bool suppressed = false;  // available, and the version the operator dismissed
  std::string download_url;
  bool check_error = false;  // set only by a forced check whose fetch failed
};

common::ordered_json to_json(const UpdateStatus& status);

// A missing, unreadable or malformed file is the empty state; never fails.
UpdateState load_state(const std::filesystem::path& path);
// Writes the file (two-space indentation) through a temporary file and a rename, or directly
// when the directory refuses the temporary file; failures are logged and swallowed.
void save_state(const std::filesystem::path& path, const UpdateState& state);

// The URL to request after a redirect from base to location. Only a path on the same scheme and
// authority ("/...") or an https address on the same host as an https base is followed;
// nothing means the redirect is refused.
std::optional<std::string> resolve_redirect(std::string_view base, std::string_view location);

UpdateStatus status_from_state(std::string_view current_version, const UpdateState& state);

// Seconds since the Unix epoch; 0 when the clock is before it.
std::int64_t unix_now();

// The update commands' work. Each call holds the manager's lock for its whole length, network
// fetch included, so concurrent update commands run one after another. Call them off the UI
// thread: a fetch may take four requests of up to 5 seconds each.
class UpdateManager {
 public:
  UpdateManager(std::filesystem::path state_file, std::string manifest_url, std::string current_version);

  // The stored status; fetches first when the last successful fetch is a day old or more.
  UpdateStatus status(std::int64_t now);
  // Always fetches; check_error tells whether that failed.
  UpdateStatus check_now(std::int64_t now);
  // Records the version the operator dismissed; a blank version changes nothing.
  void dismiss(std::string_view version);

 private:
  // Fetches the manifest into state and saves it; false (state untouched) when the fetch failed.
  bool refresh(UpdateState& state, std::int64_t now) const;

  const std::filesystem::path state_file_;
  const std::string manifest_url_;
  const std::string current_version_;
  std::mutex mutex_;  // held for a whole command
};

}  // namespace shell
