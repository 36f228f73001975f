// Runs an external program with an argument vector (never through a shell), captures its
// standard output and enforces a time limit.
#pragma once
#include <chrono>
#include <expected>
#include <stop_token>
#include <string>
#include <vector>

namespace common {

struct ChildResult {
  int exit_status = -1;  // the exit code; -1 when the program ended by a signal
  std::string output;    // everything it wrote to standard output
};

struct ChildOptions {
  bool capture_error = false;  // standard error goes into the output too, else it is inherited
  std::stop_token stop;        // a stop request kills the program, as running out of time does
};

// Starts argv[0] (looked up in PATH when it has no slash) with argv as its arguments and standard
// input from /dev/null. Checks every 50 ms whether it has ended; once more than timeout has
// passed, or a stop is requested, it is killed and waited for. Fails when the program cannot be
// started, runs out of time or is stopped. The program inherits the calling thread's scheduling
// priority.
std::expected<ChildResult, std::string> run_child(const std::vector<std::string>& argv,
                                                  std::chrono::milliseconds timeout,
                                                  const ChildOptions& options = {});

}  // namespace common
