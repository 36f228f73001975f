/*
 * Hashes the parts in order and spells the 64-bit result as fixed-width hex.
 */
#include "common/stable_id.hpp"


namespace common {
std::string stable_id(std::initializer_list<std::string_view> parts) {
  std::uint64_t hash = fnv1a_offset_basis;
  for (const std::string_view part : parts) hash = fnv1a_update(hash, part);
  static constexpr char digits[] = "0123456789abcdef";
  std::string id(16, '0');
  // Fills digits from the right four bits at a time, so a hash of 0x1f gives "000000000000001f".
  for (int i = 15; i >= 0; --i, hash >>= 4) id[static_cast<std::size_t>(i)] = digits[hash & 0x0f];
  return id;
}
}  // namespace common
