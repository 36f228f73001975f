/*
 * Checks how run_child treats child processes: which descriptors a child inherits, whether
 * standard error joins the captured output, and how a stop token ends a running child before its
 * timeout.
 */
#include "common/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

TEST(ChildProcess, InheritsOnlyTheStandardDescriptors) {
  // A descriptor some library opened without close-on-exec (a socket, a file) must not reach
  // ffmpeg or ffprobe.
  const int leaky = ::fcntl(STDERR_FILENO, F_DUPFD, 40);
  // F_DUPFD gives the lowest free descriptor at or above 40, so the copy lies well past 0 to 3 and
  // would show in the listing if the child inherited it.
  ASSERT_GE(leaky, 40);
  // Listing /proc/self/fd inside the child shows the child's own open descriptors, not this
  // process's.
  const auto listing = common::run_child({"ls", "/proc/self/fd"}, std::chrono::seconds(10));
  ::close(leaky);
  ASSERT_TRUE(listing.has_value()) << listing.error();
  // ls itself opens the directory it lists, as the lowest free descriptor.
  EXPECT_EQ(listing->output, "0\n1\n2\n3\n");
}

TEST(ChildProcess, CapturesStandardErrorWhenAsked) {
  const std::vector<std::string> argv = {"sh", "-c", "echo out; echo err >&2"};
  // With capture_error both streams land in output, in the order the shell wrote them.
  const auto both = common::run_child(argv, std::chrono::seconds(10), {.capture_error = true});
  ASSERT_TRUE(both.has_value()) << both.error();
  EXPECT_EQ(both->output, "out\nerr\n");
  const auto out_only = common::run_child(argv, std::chrono::seconds(10));
  ASSERT_TRUE(out_only.has_value()) << out_only.error();
  EXPECT_EQ(out_only->output, "out\n");
}

TEST(ChildProcess, AStopRequestKillsTheProgramAtOnce) {
  std::stop_source stop;
  const auto started = std::chrono::steady_clock::now();
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The stop comes after 100 ms, while sleep would run 30 s and the timeout is 60 s; ending
    // within 10 s shows the stop, not the timeout, ended it.
    stop.request_stop();
  });
  const auto result =
      common::run_child({"sleep", "30"}, std::chrono::seconds(60), {.stop = stop.get_token()});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "sleep was stopped");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
