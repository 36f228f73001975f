/*
 * Checks TrySemaphore with two permits: try_acquire fails while both are held, and a permit
 * returns to the pool only when its last owner is destroyed, not when a moved-from shell is.
 */
#include "common/try_semaphore.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TrySemaphore, HandsOutPermitsUntilEmptyAndTakesThemBackWhenDropped) {
  auto semaphore = common::TrySemaphore::create(2);
  std::vector<common::TryPermit> held;
  held.push_back(*semaphore->try_acquire());
  held.push_back(*semaphore->try_acquire());
  EXPECT_FALSE(semaphore->try_acquire().has_value());

  common::TryPermit moved = std::move(held.back());
  held.pop_back();  // a moved-from permit returns nothing
  EXPECT_FALSE(semaphore->try_acquire().has_value());
  { common::TryPermit gone = std::move(moved); }
  // Destroying the moved-to permit at the end of the block above gave one permit back.
  EXPECT_EQ(semaphore->available(), 1u);
  held.clear();
  EXPECT_EQ(semaphore->available(), 2u);
}

}  // namespace
