// A 64-bit FNV-1a hash of everything a walk saw that the library is made from, so that a later
// walk can tell whether it found the very same files.
#pragma once
#include <cstdint>
#include <string_view>

#include "common/stable_id.hpp"

namespace local_server {

class WalkFingerprint {
 public:
  template <typename Number>
  void number(Number value) {
    hash_ = common::fnv1a_update(
        hash_, std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
  }
  // Its length first, so that "ab" + "c" and "a" + "bc" differ.
  void text(std::string_view value) {
    number(value.size());
    hash_ = common::fnv1a_update(hash_, value);
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = common::fnv1a_offset_basis;
};

}  // namespace local_server
