// The child-process runner the scan uses for ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <chrono>

#include "common/child_process.hpp"

namespace {

using namespace std::chrono_literals;

TEST(ChildProcess, CapturesStandardOutputAndExitStatus) {
  const auto result =
      common::run_child({"sh", "-c", "printf 'ac3\\n'; echo noise >&2; exit 3"}, 10s);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->output, "ac3\n");
  EXPECT_EQ(result->exit_status, 3);

  // More than a pipe holds: the output is drained while the child runs.
  const auto large = common::run_child({"head", "-c", "300000", "/dev/zero"}, 10s);
  ASSERT_TRUE(large) << large.error();
  EXPECT_EQ(large->output.size(), 300000u);
  EXPECT_EQ(large->exit_status, 0);

  // Arguments are passed as they are, never through a shell.
  const auto literal = common::run_child({"echo", "$HOME;", "*"}, 10s);
  ASSERT_TRUE(literal);
  EXPECT_EQ(literal->output, "$HOME; *\n");
}

TEST(ChildProcess, FailsWhenTheProgramCannotStartOrRunsTooLong) {
  EXPECT_FALSE(common::run_child({"/nonexistent/program"}, 10s));
  EXPECT_FALSE(common::run_child({}, 10s));

  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(common::run_child({"sleep", "10"}, 200ms));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

}  // namespace
