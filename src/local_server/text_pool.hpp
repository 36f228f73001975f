// Texts kept once however often they are asked for: many songs share their album's and artist's
// texts, and a view of the one copy costs half of a string of its own.
#pragma once
#include <string>
#include <string_view>
#include <unordered_set>

namespace local_server {

class TextPool {
 public:
  TextPool() = default;
  TextPool(TextPool&&) = default;
  TextPool& operator=(TextPool&&) = default;
  TextPool(const TextPool&) = delete;  // views point into this pool's own copies
  TextPool& operator=(const TextPool&) = delete;

  // A view of the pool's copy of text, valid while the pool lives (moving it keeps its copies).
  std::string_view keep(std::string&& text) { return *texts_.insert(std::move(text)).first; }

 private:
  std::unordered_set<std::string> texts_;  // nodes: a copy never moves once made
};

}  // namespace local_server
