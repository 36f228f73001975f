#include "common/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

TEST(ChildProcess, InheritsOnlyTheStandardDescriptors) {
  // A descriptor some library opened without close-on-exec (a socket, a file) must not reach
  // ffmpeg or ffprobe.
  const int leaky = ::fcntl(STDERR_FILENO, F_DUPFD, 40);
  ASSERT_GE(leaky, 40);
  const auto listing = common::run_child({"ls", "/proc/self/fd"}, std::chrono::seconds(10));
  ::close(leaky);
  ASSERT_TRUE(listing.has_value()) << listing.error();
  // ls itself opens the directory it lists, as the lowest free descriptor.
  EXPECT_EQ(listing->output, "0\n1\n2\n3\n");
}

}  // namespace
