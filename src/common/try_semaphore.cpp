/*
 * Counts free permits under a mutex; each permit keeps its semaphore alive through a shared_ptr
 * and gives its count back when destroyed.
 */
#include "common/try_semaphore.hpp"

namespace common {

TryPermit::~TryPermit() {
  if (owner_) owner_->release();
}

std::optional<TryPermit> TrySemaphore::try_acquire() {
  {
    std::lock_guard lock(mutex_);
    if (free_ == 0) return std::nullopt;
    --free_;
  }
  // Built outside the lock, since the count is already taken.
  return TryPermit(shared_from_this());
}

std::size_t TrySemaphore::available() const {
  std::lock_guard lock(mutex_);
  return free_;
}

void TrySemaphore::release() {
  std::lock_guard lock(mutex_);
  ++free_;
}

}  // namespace common
