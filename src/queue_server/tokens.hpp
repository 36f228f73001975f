// Page tokens: every served guest page carries a fresh token, and adds and controls must present
// one of the 512 most recent.
#pragma once
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace queue_server {

class PageTokens {
 public:
  static constexpr std::size_t ring_size = 512;

  // A new token (32 hex digits from the system's random source), remembered in the ring.
  std::string mint();
  // Whether token is one of the remembered ones; compared in constant time per token.
  bool check(std::string_view token) const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> ring_;  // oldest first; guarded by mutex_
};

// 16 random bytes as 32 lower-case hex digits, or, when the random source fails, the SHA-256 of
// the clock and a process-wide counter as 64 hex digits.
std::string new_token();

}  // namespace queue_server
