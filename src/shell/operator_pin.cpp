/*
 * Keeps the operator PIN as a PBKDF2-HMAC-SHA256 key in a JSON file, and checks, sets and clears
 * it. Each public call takes the mutex and loads the file again. check, set and clear go through
 * check_locked, which compares the derived key in constant time, updates the failure count and the
 * lock, and writes the file only when these changed. Between calls the file is the only state; the
 * object holds just the path, the iteration count for new PINs and the clock. A file that cannot
 * be read or parsed loads as no PIN.
 */
#include "shell/operator_pin.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "common/files.hpp"
#include "common/hex.hpp"
#include "common/log.hpp"

namespace shell {
namespace {

constexpr std::size_t salt_bytes = 16;
// 32 bytes is the SHA-256 output size, so one PBKDF2 block makes the whole key.
constexpr std::size_t key_bytes = 32;
constexpr std::uint32_t max_iterations = 100'000'000;  // beyond this a check would take minutes

// Returns key_bytes raw bytes, or an empty string when OpenSSL reports failure.
std::string derive_key(std::string_view pin, std::string_view salt, std::uint32_t iterations) {
  std::string key(key_bytes, '\0');
  const int done = PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()),
                                     reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                                     static_cast<int>(iterations), EVP_sha256(), static_cast<int>(key.size()),
                                     reinterpret_cast<unsigned char*>(key.data()));
  if (done != 1) return {};  // an empty key never matches a stored one
  return key;
}

}  // namespace

// What operator_pin.json holds. No key: no PIN.
struct OperatorPin::Stored {
  // Zero only in an empty Stored; load refuses zero from the file.
  std::uint32_t iterations = 0;
  std::string salt;  // raw bytes
  std::string key;   // raw bytes
  // Wrong tries since the last right PIN or the last lock; load caps it at pin_tries.
  std::uint32_t failures = 0;
  std::int64_t locked_until = 0;  // Unix seconds

  // Only the key decides, so an empty Stored, saved, removes the file.
  bool has_pin() const { return !key.empty(); }
};

bool is_valid_pin(std::string_view pin) {
  // "0123" and "12345678" pass; "123", "123456789" and "12a4" do not.
  return pin.size() >= 4 && pin.size() <= 8 && std::ranges::all_of(pin, [](char c) { return c >= '0' && c <= '9'; });
}

common::ordered_json to_json(const PinStatus& status) {
  common::ordered_json out;
  out["set"] = status.set;
  out["lockedSeconds"] = status.locked_seconds;
  out["triesLeft"] = status.tries_left;
  return out;
}

// Puts the status fields beside "ok", e.g.
// {"ok":false,"set":true,"lockedSeconds":60,"triesLeft":0}.
common::ordered_json to_json(const PinCheck& check) {
  common::ordered_json out;
  out["ok"] = check.ok;
  const common::ordered_json status = to_json(check.status);
  for (const auto& [key, value] : status.items()) out[key] = value;
  return out;
}

// Nothing is read here; each call loads the file itself.
OperatorPin::OperatorPin(std::filesystem::path path, std::uint32_t iterations, Clock now)
    : path_(std::move(path)), iterations_(iterations), now_(std::move(now)) {}

// A missing file means no PIN; so does a malformed one (logged), which keeps the operator from
// being shut out of the settings for good.
OperatorPin::Stored OperatorPin::load() const {
  const auto text = common::read_file(path_);
  // A file that cannot be read counts as no PIN, with no log line.
  if (!text) return {};
  // Without exceptions, bad JSON gives a discarded value, which is not an object and so goes to
  // fail.
  const common::json value = common::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  const auto fail = [] {
    common::log_line("operator PIN file is malformed; no PIN is asked");
    return Stored{};
  };
  if (!value.is_object()) return fail();
  // Only JSON integers parsed as unsigned count; negative numbers, floats and strings give
  // nullopt.
  const auto unsigned_member = [&](const char* name) -> std::optional<std::uint64_t> {
    const auto it = value.find(name);
    if (it == value.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
  };
  // The decoded length must match exactly: a salt needs 16 bytes, a key 32.
  const auto hex_member = [&](const char* name, std::size_t size) -> std::optional<std::string> {
    const auto it = value.find(name);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    auto bytes = common::from_hex(it->get<std::string>());
    if (!bytes || bytes->size() != size) return std::nullopt;
    return bytes;
  };
  const auto iterations = unsigned_member("iterations");
  const auto failures = unsigned_member("failures");
  const auto locked_until = unsigned_member("locked_until");
  auto salt = hex_member("salt", salt_bytes);
  auto key = hex_member("key", key_bytes);
  if (!iterations || *iterations == 0 || *iterations > max_iterations || !failures || !locked_until || !salt || !key ||
      *locked_until > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return fail();
  }
  return Stored{.iterations = static_cast<std::uint32_t>(*iterations),
                .salt = std::move(*salt),
                .key = std::move(*key),
                .failures = static_cast<std::uint32_t>(std::min<std::uint64_t>(*failures, pin_tries)),
                .locked_until = static_cast<std::int64_t>(*locked_until)};
}

std::expected<void, std::string> OperatorPin::save(const Stored& stored) const {
  if (!stored.has_pin()) {
    std::error_code error;
    // Removing a missing file is not an error, so clearing twice succeeds.
    std::filesystem::remove(path_, error);
    if (error) return std::unexpected("operator PIN not removed: " + error.message());
    return {};
  }
  common::ordered_json file;
  file["iterations"] = stored.iterations;
  file["salt"] = common::to_hex(stored.salt);
  file["key"] = common::to_hex(stored.key);
  file["failures"] = stored.failures;
  file["locked_until"] = stored.locked_until;
  if (auto written = common::write_file_atomically(path_, common::to_compact(file)); !written) {
    return std::unexpected("operator PIN not saved: " + written.error());
  }
  return {};
}

namespace {

// Seconds left of the lock. A lock further away than its own length means the clock was set
// back (a kiosk without a clock battery): it is dropped rather than held for that long.
std::int64_t locked_seconds(std::int64_t locked_until, std::int64_t now) {
  const std::int64_t left = locked_until - now;
  // With now 1000 and locked_until 1060, 60 seconds are left; if the clock is set back an hour,
  // left is 3660, over 60, and the lock is dropped.
  return left > 0 && left <= pin_lock_seconds ? left : 0;
}

PinStatus status_of(bool has_pin, std::uint32_t failures, std::int64_t locked_until, std::int64_t now) {
  // No PIN: set false and all pin_tries tries left.
  if (!has_pin) return {};
  const std::int64_t locked = locked_seconds(locked_until, now);
  // Two failures leave 3 tries; while locked, 0.
  return PinStatus{.set = true, .locked_seconds = locked, .tries_left = locked > 0 ? 0 : pin_tries - failures};
}

}  // namespace

PinStatus OperatorPin::status() {
  std::lock_guard lock(mutex_);
  const Stored stored = load();
  return status_of(stored.has_pin(), stored.failures, stored.locked_until, now_());
}

// The caller holds the mutex and passes a freshly loaded stored, which this updates in place.
PinCheck OperatorPin::check_locked(Stored& stored, std::string_view pin) {
  const std::int64_t now = now_();
  // With no PIN every value passes and nothing is written.
  if (!stored.has_pin()) return PinCheck{.ok = true};
  // While locked, no key is derived and the count stays as it is.
  if (locked_seconds(stored.locked_until, now) > 0) {
    return PinCheck{.ok = false, .status = status_of(true, stored.failures, stored.locked_until, now)};
  }
  const std::string key = derive_key(pin, stored.salt, stored.iterations);
  // The size check first handles an empty key from a failed derivation; CRYPTO_memcmp takes the
  // same time wherever the bytes differ.
  const bool ok = key.size() == stored.key.size() && CRYPTO_memcmp(key.data(), stored.key.data(), key.size()) == 0;
  const Stored before = stored;
  if (ok) {
    stored.failures = 0;
    stored.locked_until = 0;
  } else if (++stored.failures >= pin_tries) {
    stored.failures = 0;
    stored.locked_until = now + pin_lock_seconds;
  }
  // A right PIN with no earlier failures writes nothing.
  if (stored.failures != before.failures || stored.locked_until != before.locked_until) {
    // A failed write is only logged; the check result is returned as it is.
    if (auto saved = save(stored); !saved) common::log_line(saved.error());
  }
  return PinCheck{.ok = ok, .status = status_of(true, stored.failures, stored.locked_until, now)};
}

PinCheck OperatorPin::check(std::string_view pin) {
  std::lock_guard lock(mutex_);
  Stored stored = load();
  return check_locked(stored, pin);
}

std::expected<PinCheck, std::string> OperatorPin::set(std::string_view current, std::string_view next) {
  // Checked before the lock and before current, so a malformed next PIN does not count as a try.
  if (!is_valid_pin(next)) return std::unexpected("the PIN must be 4 to 8 digits");
  std::lock_guard lock(mutex_);
  Stored stored = load();
  const PinCheck allowed = check_locked(stored, current);
  // A wrong or locked current PIN comes back as a value with ok false, not as an error.
  if (!allowed.ok) return allowed;
  // Every set draws a new salt and uses the constructor's iteration count, not the stored one.
  Stored fresh{.iterations = iterations_, .salt = std::string(salt_bytes, '\0')};
  if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.salt.data()), static_cast<int>(salt_bytes)) != 1) {
    return std::unexpected("operator PIN not saved: the random source failed");
  }
  fresh.key = derive_key(next, fresh.salt, fresh.iterations);
  if (fresh.key.empty()) return std::unexpected("operator PIN not saved: the key derivation failed");
  if (auto saved = save(fresh); !saved) return std::unexpected(saved.error());
  // The new PIN starts with no failures and no lock.
  return PinCheck{.ok = true, .status = status_of(true, 0, 0, now_())};
}

std::expected<PinCheck, std::string> OperatorPin::clear(std::string_view current) {
  std::lock_guard lock(mutex_);
  Stored stored = load();
  const PinCheck allowed = check_locked(stored, current);
  // With no PIN stored, the check passes and nothing is written.
  if (!allowed.ok || !stored.has_pin()) return allowed;
  // Saving an empty Stored removes the file.
  if (auto saved = save(Stored{}); !saved) return std::unexpected(saved.error());
  return PinCheck{.ok = true};
}

}  // namespace shell
