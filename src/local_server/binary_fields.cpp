/*
 * Encodes replay gains as a presence byte followed by only the present floats, and checksums kept
 * files with an FNV-1a variant that takes eight bytes at a time.
 */
#include "local_server/binary_fields.hpp"

#include <array>

#include "common/stable_id.hpp"

namespace local_server {
namespace {

constexpr std::array<std::optional<float> ReplayGain::*, 4> gain_fields = {
    &ReplayGain::track_gain, &ReplayGain::album_gain, &ReplayGain::track_peak,
    &ReplayGain::album_peak};

}  // namespace

void write_replay_gain(FieldWriter& out, const ReplayGain& gain) {
  std::uint8_t present = 0;
  for (std::size_t i = 0; i < gain_fields.size(); ++i) {
    // Bit i marks field i: having only track_gain and album_peak gives 0b1001, followed by two
    // floats, 9 bytes in all.
    if (gain.*gain_fields[i]) present |= 1 << i;
  }
  out.number(present);
  for (const auto field : gain_fields) {
    if (const std::optional<float>& value = gain.*field) out.number(*value);
  }
}

bool read_replay_gain(FieldReader& in, ReplayGain& gain) {
  std::uint8_t present = 0;
  if (!in.number(present)) return false;
  for (std::size_t i = 0; i < gain_fields.size(); ++i) {
    // Reads in the same field order; a set bit with too few bytes left makes the whole record
    // fail.
    if (!in.optional_number((present & (1 << i)) != 0, gain.*gain_fields[i])) return false;
  }
  return true;
}

std::uint64_t kept_file_checksum(std::string_view bytes) {
  std::uint64_t hash = common::fnv1a_offset_basis;
  std::size_t at = 0;
  for (; at + sizeof(std::uint64_t) <= bytes.size(); at += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    // memcpy avoids an unaligned read; a 20-byte input hashes two words here, then its 4 tail
    // bytes.
    std::memcpy(&word, bytes.data() + at, sizeof word);
    hash = (hash ^ word) * common::fnv1a_prime;
  }
  return common::fnv1a_update(hash, bytes.substr(at));
}

}  // namespace local_server
