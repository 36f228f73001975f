// The operator PIN that guards the settings. Only a salted PBKDF2-HMAC-SHA256 key of the PIN is
// kept (in operator_pin.json in the data directory, replaced atomically), never the PIN itself.
// Five wrong tries in a row lock every check for a minute; the count and the lock live in the
// same file, so a restart does not clear them.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace shell {

inline constexpr std::uint32_t pin_iterations = 600'000;  // PBKDF2 rounds of a newly set PIN
inline constexpr std::uint32_t pin_tries = 5;             // wrong tries before the lock
inline constexpr std::int64_t pin_lock_seconds = 60;

// 4 to 8 ASCII digits.
bool is_valid_pin(std::string_view pin);

struct PinStatus {
  bool set = false;                 // a PIN is stored; without one every check passes
  std::int64_t locked_seconds = 0;  // seconds until checks are accepted again (0: not locked)
  std::uint32_t tries_left = pin_tries;
};

struct PinCheck {
  bool ok = false;  // the PIN matched (or none is set); never true while locked
  PinStatus status;
};

common::ordered_json to_json(const PinStatus& status);
common::ordered_json to_json(const PinCheck& check);

class OperatorPin {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since the Unix epoch

  OperatorPin(std::filesystem::path path, std::uint32_t iterations, Clock now);

  PinStatus status();
  // Counts a wrong PIN towards the lock; a right one clears the count.
  PinCheck check(std::string_view pin);
  // Stores next in place of the PIN. When a PIN is set, current must match it (a check like any
  // other: it counts towards the lock). Fails only for a malformed next PIN or a write failure.
  std::expected<PinCheck, std::string> set(std::string_view current, std::string_view next);
  // Removes the PIN, after the same check of current.
  std::expected<PinCheck, std::string> clear(std::string_view current);

 private:
  struct Stored;
  Stored load() const;
  PinCheck check_locked(Stored& stored, std::string_view pin);
  std::expected<void, std::string> save(const Stored& stored) const;

  const std::filesystem::path path_;
  const std::uint32_t iterations_;
  const Clock now_;
  std::mutex mutex_;  // serialises each read-check-write, including the key derivation
};

}  // namespace shell
