/*
 * Counts each client's requests in fixed windows, restarted by the first request after one lapses;
 * past 512 tracked clients, windows begun 20 or more seconds ago are dropped.
 */
#include "queue_server/rate_limit.hpp"

#include <cstddef>

namespace queue_server {
namespace {
constexpr std::size_t housekeeping_threshold = 512;
constexpr std::chrono::seconds stale_after{20};
}  // namespace

bool RateLimiter::allow(const std::string& client, std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (windows_.size() > housekeeping_threshold) {
    std::erase_if(windows_, [&](const auto& entry) { return now - entry.second.start >= stale_after; });
  }
  RateWindow& entry = windows_.try_emplace(client, RateWindow{.start = now, .count = 0}).first->second;
  // A new entry starts at now, so its first request counts 1.
  if (now - entry.start < window) {
    ++entry.count;
  } else {
    entry = RateWindow{.start = now, .count = 1};
  }
  return entry.count <= max_requests;
}

}  // namespace queue_server
