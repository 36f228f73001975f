// The coin-op counters in credits.json, protected by a keyed check value so that an edited file
// is noticed. Nothing is cached: every operation reads the file anew under the store's lock.
#pragma once
#include <cstdint>
#include <filesystem>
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
// Writes the counters with a fresh check value through a temporary file and a rename; never
// fails (errors are logged and swallowed).
void write_credits(const std::filesystem::path& path, const CreditsState& state);

class CreditsStore {
 public:
  explicit CreditsStore(std::filesystem::path path) : path_(std::move(path)) {}

  CreditsState get_state();
  CreditsState add_pulse(std::uint64_t amount);
  CreditsState spend(std::uint64_t amount);
  CreditsState record_song();
  CreditsState reset_bank();

 private:
  template <typename Change>
  CreditsState change(Change&& apply);

  const std::filesystem::path path_;
  std::mutex mutex_;  // serialises each load-modify-write
};

}  // namespace shell
