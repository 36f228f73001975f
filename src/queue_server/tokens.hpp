// Page tokens: every served guest page carries a token, and adds and controls must present one of
// the 512 most recent. One address gets at most `fresh_per_window` new tokens per window; its
// further page loads get its latest token again, so no single client can push every other
// guest's token out of the ring.
#pragma once
#include <cstddef>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace queue_server {

class PageTokens {
 public:
  static constexpr std::size_t ring_size = 512;
  static constexpr std::size_t fresh_per_window = 8;
  static constexpr std::chrono::seconds window{60};

  // A token for a page served to client: a new one (32 hex digits from the system's random
  // source, remembered in the ring), or the client's latest once it had its share of new ones.
  std::string mint(const std::string& client,
                   std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
  // Whether token is one of the remembered ones; compared in constant time per token.
  bool check(std::string_view token) const;

 private:
  struct ClientWindow {
    std::chrono::steady_clock::time_point start;
    std::size_t minted = 0;
    std::string latest;
  };

  mutable std::mutex mutex_;
  std::deque<std::string> ring_;                            // oldest first; guarded by mutex_
  std::unordered_map<std::string, ClientWindow> clients_;  // guarded by mutex_
};

// 16 random bytes as 32 lower-case hex digits, or, when the random source fails, the SHA-256 of
// the clock and a process-wide counter as 64 hex digits.
std::string new_token();

}  // namespace queue_server
