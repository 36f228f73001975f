/*
 * Checks that start_servers starts the local library server on loopback once per ServerState, and
 * that a second call neither restarts it nor logs again. The data directory variable points into a
 * temporary directory, so the video remux cache path is derived under it. The cache directory is
 * recorded on the library but not created by starting.
 */
#include "shell/server_state.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(StartServers, StartsTheLocalServerOnceAndLogsIt) {
  test_support::TempDir dir;
  test_support::ScopedEnv env;
  // The cache directory is derived from this variable, so the test can predict its path.
  env.set("JIVELANTERN_DATA_DIR", dir.path().string());
  shell::ServerState state;

  // stderr is captured around each start to check what is logged and that the second start logs
  // nothing.
  testing::internal::CaptureStderr();
  shell::start_servers(state);
  const std::string first_log = testing::internal::GetCapturedStderr();
  const std::string base = shell::local_base(state);
  // Only loopback is accepted; the port varies from run to run.
  ASSERT_TRUE(base.starts_with("http://127.0.0.1:")) << base;
  EXPECT_NE(first_log.find("[jivelantern] local library server on " + base + "\n"), std::string::npos);
  EXPECT_NE(first_log.find("[jivelantern] local video remux cache at " + (dir.path() / "video_cache").string() + "\n"),
            std::string::npos)
      << first_log;
  {
    // video_cache_dir is read under video_cache_mutex, the lock that guards it in the library.
    std::lock_guard lock(state.local->library()->video_cache_mutex);
    EXPECT_EQ(state.local->library()->video_cache_dir, dir.path() / "video_cache");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "video_cache")) << "created only when a remux needs it";

  testing::internal::CaptureStderr();
  // A second start on the same state is a no-op: no log lines, same base address.
  shell::start_servers(state);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(shell::local_base(state), base);
}

}  // namespace
