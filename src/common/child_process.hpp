// Runs an external program with an argument vector (never through a shell), captures its
// standard output and enforces a time limit.
#pragma once
#include <chrono>
#include <expected>
#include <string>
#include <vector>

namespace common {

struct ChildResult {
  int exit_status = -1;  // the exit code; -1 when the program ended by a signal
  std::string output;    // everything it wrote to standard output
};

// Starts argv[0] (looked up in PATH when it has no slash) with argv as its arguments, standard
// input from /dev/null and standard error inherited. Checks every 50 ms whether it has ended;
// once more than timeout has passed it is killed and waited for. Fails when the program cannot
// be started or runs out of time.
std::expected<ChildResult, std::string> run_child(const std::vector<std::string>& argv,
                                                  std::chrono::milliseconds timeout);

}  // namespace common
