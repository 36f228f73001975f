// Texts copied into large blocks, each kept as long as the pool: a hundred thousand small
// strings of their own would cost an allocation each, with its header and its slack. Texts that
// many songs or albums share (their album's and artist's) are kept once however often asked for.
#pragma once
#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace local_server {

class TextPool {
 public:
  TextPool() = default;
  TextPool(TextPool&&) = default;  // the copies stay where they are
  TextPool& operator=(TextPool&&) = default;
  TextPool(const TextPool&) = delete;  // views point into this pool's own copies
  TextPool& operator=(const TextPool&) = delete;

  // A view of the pool's one copy of text, valid while the pool lives.
  std::string_view keep(std::string_view text);
  // A view of a copy of text of its own, for texts that are seldom equal to another.
  std::string_view copy(std::string_view text);

 private:
  static constexpr std::size_t block_size = 64 * 1024;

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0, capacity_ = 0;  // of the last block
  std::unordered_set<std::string_view> kept_;
};

}  // namespace local_server
