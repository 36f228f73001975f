/*
 * keep looks an equal text up in kept_ and copies only on a miss, so repeats share one copy; copy
 * appends into the last block.
 */
#include "local_server/text_pool.hpp"

#include <algorithm>
#include <cstring>

namespace local_server {

std::string_view TextPool::keep(std::string_view text) {
  const auto found = kept_.find(text);
  if (found != kept_.end()) return *found;
  return *kept_.insert(copy(text)).first;
}

std::string_view TextPool::copy(std::string_view text) {
  if (text.empty()) return {};
  if (capacity_ - used_ < text.size()) {
    // A text over 64 KiB gets a block of exactly its size; the rest of the previous block is
    // abandoned.
    capacity_ = std::max(block_size, text.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(capacity_));
    used_ = 0;
  }
  char* const at = blocks_.back().get() + used_;
  std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return {at, text.size()};
}

}  // namespace local_server
