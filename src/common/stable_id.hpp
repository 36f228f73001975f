// FNV-1a hashing and the 16-hex-digit identifiers that clients store.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace common {

inline constexpr std::uint64_t fnv1a_offset_basis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t fnv1a_prime = 0x00000100000001b3ULL;

// Folds the bytes of text into hash the FNV-1a way (xor, then multiply, modulo 2^64).
constexpr std::uint64_t fnv1a_update(std::uint64_t hash, std::string_view text,
                                     std::uint64_t multiplier = fnv1a_prime) {
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= multiplier;
  }
  return hash;
}

// Standard 64-bit FNV-1a over all parts joined without a separator, as 16 lower-case hex digits.
std::string stable_id(std::initializer_list<std::string_view> parts);

}  // namespace common
