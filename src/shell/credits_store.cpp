/*
 * Keeps four coin-op counters in a JSON file guarded by a keyed check value. parse_counters
 * accepts only a strict shape, and credits_from_text decides how much of it to trust by comparing
 * its check with checksum(). CreditsStore passes every change through change(), which under one
 * mutex reloads the file, edits the counters and writes them back with a fresh check, so nothing
 * is kept in memory between calls.
 */
#include "shell/credits_store.hpp"

#include <limits>
#include <optional>

#include "build_config.hpp"
#include "common/files.hpp"
#include "common/log.hpp"
#include "common/stable_id.hpp"
#include "common/text.hpp"

namespace shell {
namespace {

struct StoredCounters {
  std::uint64_t coins = 0;
  std::uint64_t bank = 0;
  std::uint64_t songs = 0;
  std::uint64_t ck = 0;
};

// The four counters of a well-formed file: one object holding "coins", "bank", "songs" and "ck"
// exactly once each as non-negative 64-bit integers (other keys are ignored).
std::optional<StoredCounters> parse_counters(std::string_view text) {
  if (!common::is_valid_utf8(text)) return std::nullopt;
  static constexpr std::string_view required[] = {"coins", "bank", "songs", "ck"};
  // Counts per required key, in the order of required. A key written twice is counted twice, which
  // the parsed object could not show, because it holds each key once.
  int seen[4] = {0, 0, 0, 0};
  const auto count_keys = [&](int depth, common::json::parse_event_t event, common::json& parsed) {
    // Depth 1 is the top-level object, so keys of the same names inside nested objects are not
    // counted.
    if (event == common::json::parse_event_t::key && depth == 1) {
      for (int i = 0; i < 4; ++i) {
        if (parsed.get_ref<const std::string&>() == required[i]) ++seen[i];
      }
    }
    return true;
  };
  const common::json value = common::json::parse(text, count_keys, /*allow_exceptions=*/false);
  if (!value.is_object()) return std::nullopt;
  for (const int count : seen) {
    if (count != 1) return std::nullopt;
  }
  std::uint64_t numbers[4];
  for (int i = 0; i < 4; ++i) {
    const common::json& member = value.at(std::string(required[i]));
    // A non-negative number may arrive as an unsigned or a signed integer. A signed one is taken
    // only when it is not below zero; floats or texts reject the whole file.
    if (member.is_number_unsigned()) {
      numbers[i] = member.get<std::uint64_t>();
    } else if (member.is_number_integer() && member.get<std::int64_t>() >= 0) {
      numbers[i] = static_cast<std::uint64_t>(member.get<std::int64_t>());
    } else {
      return std::nullopt;
    }
  }
  return StoredCounters{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// Counters only grow; they stop at the largest value instead of wrapping to zero.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  // Example: a = max - 2 and b = 5 give 5 > 2, so the result is max rather than a wrapped 2.
  return b > max - a ? max : a + b;
}

}  // namespace

common::ordered_json to_json(const CreditsState& state) {
  common::ordered_json out;
  out["coins"] = state.coins;
  out["bank"] = state.bank;
  out["songs"] = state.songs;
  out["integrity"] = state.integrity;
  return out;
}

std::uint64_t checksum(std::uint64_t coins, std::uint64_t bank, std::uint64_t songs) {
  // The counters are joined as decimal text, so 12, 3, 4 becomes "12|3|4|" followed by the salt
  // before hashing.
  const std::string text = std::to_string(coins) + "|" + std::to_string(bank) + "|" +
                           std::to_string(songs) + "|" + std::string(build_config::credits_salt);
  return common::fnv1a_update(build_config::credits_hash_start, text,
                              build_config::credits_hash_multiplier);
}

CreditsState load_credits(const std::filesystem::path& path) {
  const auto text = common::read_file(path);
  return text ? credits_from_text(*text) : CreditsState{};
}

CreditsState credits_from_text(std::string_view text) {
  const auto stored = parse_counters(text);
  if (!stored) return {};
  // On a mismatch the spendable bank is dropped while the lifetime totals survive. Integrity stays
  // false until the next write.
  if (checksum(stored->coins, stored->bank, stored->songs) != stored->ck) {
    return CreditsState{.coins = stored->coins, .bank = 0, .songs = stored->songs, .integrity = false};
  }
  return CreditsState{.coins = stored->coins, .bank = stored->bank, .songs = stored->songs, .integrity = true};
}

std::expected<void, std::string> write_credits(const std::filesystem::path& path, const CreditsState& state) {
  common::ordered_json file;
  file["coins"] = state.coins;
  file["bank"] = state.bank;
  file["songs"] = state.songs;
  file["ck"] = checksum(state.coins, state.bank, state.songs);
  if (auto written = common::write_file_atomically(path, common::to_compact(file)); !written) {
    common::log_line("credits not saved: " + written.error());
    return std::unexpected("Credits could not be saved: " + written.error());
  }
  return {};
}

template <typename Change>
CreditsChange CreditsStore::change(Change&& apply) {
  std::lock_guard lock(mutex_);
  CreditsState state = load_credits(path_);
  apply(state);
  // Every saved state gets a fresh check from write_credits, so a state loaded from a mismatched
  // file is trusted again after any change.
  state.integrity = true;
  // The new state is handed out only after the write succeeds. On failure the file keeps its old
  // contents.
  if (auto written = write_credits(path_, state); !written) return std::unexpected(written.error());
  return state;
}

CreditsState CreditsStore::get_state() {
  std::lock_guard lock(mutex_);
  return load_credits(path_);
}

CreditsChange CreditsStore::add_pulse(std::uint64_t amount) {
  return change([amount](CreditsState& s) {
    s.coins = saturating_add(s.coins, amount);
    s.bank = saturating_add(s.bank, amount);
  });
}

CreditsChange CreditsStore::spend(std::uint64_t amount) {
  // Spending more than the bank empties it instead of failing: bank 3 and amount 5 give 0.
  return change([amount](CreditsState& s) { s.bank = s.bank < amount ? 0 : s.bank - amount; });
}

CreditsChange CreditsStore::record_song() {
  return change([](CreditsState& s) { s.songs = saturating_add(s.songs, 1); });
}

CreditsChange CreditsStore::reset_bank() {
  return change([](CreditsState& s) { s.bank = 0; });
}

}  // namespace shell
