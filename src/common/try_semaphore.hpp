// A counting limiter that never waits: try_acquire hands out a permit or fails at once.
#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace common {

class TrySemaphore;

// Returns its permit to the semaphore exactly once, when destroyed.
class TryPermit {
 public:
  TryPermit(TryPermit&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
  TryPermit& operator=(TryPermit&&) = delete;
  TryPermit(const TryPermit&) = delete;
  ~TryPermit();

 private:
  friend class TrySemaphore;
  explicit TryPermit(std::shared_ptr<TrySemaphore> owner) : owner_(std::move(owner)) {}
  std::shared_ptr<TrySemaphore> owner_;
};

class TrySemaphore : public std::enable_shared_from_this<TrySemaphore> {
 public:
  static std::shared_ptr<TrySemaphore> create(std::size_t permits) {
    return std::shared_ptr<TrySemaphore>(new TrySemaphore(permits));
  }
  std::optional<TryPermit> try_acquire();
  std::size_t available() const;

 private:
  friend class TryPermit;
  explicit TrySemaphore(std::size_t permits) : free_(permits) {}
  void release();

  mutable std::mutex mutex_;
  std::size_t free_;  // guarded by mutex_
};

}  // namespace common
