// The headless harness: prints its addresses as one JSON line, serves, and stops on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "common/json.hpp"
#include "http/client.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace {

TEST(ServersHarness, PrintsItsAddressesServesAndStopsOnSigterm) {
  test_support::TempDir dir;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes into the pipe; its copy of the read end is closed so only the
  // parent reads.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string data_dir = "JIVELANTERN_DATA_DIR=" + dir.path().string();
  std::vector<char*> env;
  // Copies this process's environment and appends the data directory, so the child keeps its data
  // in the temporary directory. The array ends with a null pointer, as posix_spawn requires.
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(const_cast<char*>(data_dir.c_str()));
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>(JL_SERVERS_BINARY), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, JL_SERVERS_BINARY, &actions, nullptr, argv, env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so that reading sees end-of-file once the child exits.
  close(out[1]);

  FILE* lines = fdopen(out[0], "r");
  char line[4096] = {};
  // The first line the child prints is the JSON with its addresses; fgets reads it up to 4095
  // characters.
  ASSERT_NE(fgets(line, sizeof line, lines), nullptr);
  const auto printed = common::json::parse(line);
  const std::string local = printed.at("local");
  EXPECT_TRUE(local.starts_with("http://127.0.0.1:")) << line;
  EXPECT_TRUE(printed.at("queue").is_string());
  EXPECT_TRUE(printed.at("urls").is_array());
  // The address it printed is already serving when the line appears.
  EXPECT_EQ(http::get(local + "/ping", {})->body, R"({"ok":true})");

  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  fclose(lines);
  // WIFEXITED is true only if the child exited by itself, so this shows SIGTERM leads to a normal
  // exit with status 0 rather than death by the signal.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
