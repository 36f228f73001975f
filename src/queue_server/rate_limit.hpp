// Per-address rate windows for guests' adds and controls: at most 120 in a 10-second window.
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace queue_server {

struct RateWindow {
  std::chrono::steady_clock::time_point start;
  std::uint32_t count = 0;
};

class RateLimiter {
 public:
  static constexpr std::uint32_t max_requests = 120;
  static constexpr std::chrono::seconds window{10};

  // Counts one request of the client (refused ones count too); false when it is over the limit.
  bool allow(const std::string& client, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, RateWindow> windows_;  // guarded by mutex_
};

}  // namespace queue_server
