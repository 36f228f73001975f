// The coin-op counters in credits.json, protected by a keyed check value so that an edited file
// is noticed. Nothing is cached: every operation reads the file anew under the store's lock.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <mutex>

#include "common/json.hpp"

namespace shell {

struct CreditsState {
  std::uint64_t coins = 0;  // total credits ever received
  std::uint64_t bank = 0;   // credits available to spend
  std::uint64_t songs = 0;  // total songs played for credits
  bool integrity = false;   // counters come from a file whose check matched, or were just written
};

common::ordered_json to_json(const CreditsState& state);

// Check value over the three counters ("coins|bank|songs|salt", FNV-1a form, build-time keys).
std::uint64_t checksum(std::uint64_t coins, std::uint64_t bank, std::uint64_t songs);

// Reads and validates the file; never fails (unreadable or malformed: zeros, integrity false;
// check mismatch: bank 0, coins and songs kept, integrity false).
CreditsState load_credits(const std::filesystem::path& path);
// The same check over the text of a credits file.
CreditsState credits_from_text(std::string_view text);
// Writes the counters with a fresh check value through a temporary file and a rename. A failure
// is logged and returned as "Credits could not be saved: <reason>"; the old file stays.
std::expected<void, std::string> write_credits(const std::filesystem::path& path, const CreditsState& state);

// A change of the counters: the new state, or the failure to save it (nothing changed then).
using CreditsChange = std::expected<CreditsState, std::string>;

class CreditsStore {
 public:
  explicit CreditsStore(std::filesystem::path path) : path_(std::move(path)) {}

  CreditsState get_state();
  CreditsChange add_pulse(std::uint64_t amount);
  CreditsChange spend(std::uint64_t amount);
  CreditsChange record_song();
  CreditsChange reset_bank();

 private:
  template <typename Change>
  CreditsChange change(Change&& apply);

  const std::filesystem::path path_;
  std::mutex mutex_;  // serialises each load-modify-write
};

}  // namespace shell
