/*
 * Runs supysonic as a test peer: the constructor writes a configuration into dir, prepares the
 * database with supysonic-cli (user, folder, foreground scan), then spawns supysonic-server on a
 * port from free_port and polls ping.view until it answers 200. Every command runs through env -C
 * so the programs find supysonic.conf in dir. The server's stdout and stderr go to server.log in
 * dir, named in the error when startup times out. Both the destructor and failed startup end the
 * server with stop_process.
 */
#include "support/supysonic.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/child_process.hpp"
#include "common/text.hpp"
#include "http/client.hpp"
#include "common/unique_fd.hpp"
#include "support/fixture_library.hpp"

// Passed to posix_spawnp so the server inherits the test process's environment.
extern char** environ;

namespace test_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string config(const fs::path& dir) {
  const std::string base = dir.string();
  // The database, cache, logs and daemon socket all sit inside dir, so separate instances do not
  // share state.
  return "[base]\n"
         "database_uri = sqlite:///" + base + "/supysonic.db\n"
         "follow_symlinks = no\n"
         "[webapp]\n"
         "cache_dir = " + base + "/cache\n"
         "log_file = " + base + "/webapp.log\n"
         "log_level = WARNING\n"
         "mount_webui = off\n"
         "[daemon]\n"
         "socket = " + base + "/daemon.sock\n"
         "run_watcher = no\n"
         "log_file = " + base + "/daemon.log\n";
}

// supysonic reads "supysonic.conf" from its working directory: env -C runs it there.
std::vector<std::string> in_dir(const fs::path& dir, std::vector<std::string> command) {
  // For example {"supysonic-cli", "user", ...} becomes {"env", "-C", "<dir>", "supysonic-cli",
  // "user", ...}.
  command.insert(command.begin(), {"env", "-C", dir.string()});
  return command;
}

void run_cli(const fs::path& dir, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "supysonic-cli");
  const auto result = common::run_child(in_dir(dir, arguments), 120s);
  if (!result) throw std::runtime_error("supysonic-cli: " + result.error());
  // arguments[1] is the subcommand, such as "user" or "folder".
  if (result->exit_status != 0) throw std::runtime_error("supysonic-cli " + arguments[1] + " failed");
}

// A port that was free a moment ago (the server binds it itself).
std::uint16_t free_port() {
  const common::UniqueFd socket_fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Binding port 0 makes the system assign a free port; the socket closes when socket_fd leaves
  // scope, so the port is free again, though another process could take it before the server
  // binds.
  if (!socket_fd || ::bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free port");
  }
  return ntohs(address.sin_port);
}

// Starts the server with its output in a log file in dir.
pid_t spawn_server(const fs::path& dir, std::uint16_t port) {
  const std::vector<std::string> arguments = in_dir(
      dir, {"supysonic-server", "--server", "waitress", "--host", "127.0.0.1", "--port", std::to_string(port),
            "--threads", "4"});
  std::vector<char*> argv;
  // posix_spawnp takes non-const char pointers; the strings in arguments outlive the spawn call.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::string log = (dir / "server.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin comes from /dev/null so the server cannot read the test's input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // stderr is duplicated from the stdout opened just before, so both streams go to the one log;
  // the open must come first.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Only spawn errors are caught here; a server that starts and then exits shows up as the ping
  // loop timing out.
  if (error != 0) throw std::runtime_error("cannot start supysonic-server");
  return pid;
}

void stop_process(pid_t pid) {
  ::kill(pid, SIGTERM);
  // Up to 100 checks 50 ms apart, about 5 s, before SIGKILL; the final waitpid reaps the child.
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(50ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

bool has_supysonic() {
  // Fixed paths under /usr/bin are checked, not the PATH search that posix_spawnp and env use.
  return ::access("/usr/bin/supysonic-cli", X_OK) == 0 && ::access("/usr/bin/supysonic-server", X_OK) == 0;
}

Supysonic::Supysonic(const fs::path& dir, const fs::path& music, std::string user, std::string password) {
  fs::create_directories(dir / "cache");
  write_text(dir / "supysonic.conf", config(dir));
  run_cli(dir, {"user", "add", user, "-p", password});
  run_cli(dir, {"folder", "add", "Library", music.string()});
  run_cli(dir, {"folder", "scan", "--foreground", "Library"});

  const std::uint16_t port = free_port();
  base_ = "http://127.0.0.1:" + std::to_string(port);
  pid_ = spawn_server(dir, port);
  // User and password are percent-encoded into u and p, the only authentication the server
  // accepts.
  const std::string ping = base_ + "/rest/ping.view?u=" + common::percent_encode(user) +
                           "&p=" + common::percent_encode(password) + "&c=test&v=1.10.2&f=json";
  for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
    // Each attempt has its own 2 s time-out; a failure or a status other than 200 retries after
    // 100 ms until 30 s have passed.
    const auto reply = http::get(ping, {.timeout = 2s});
    if (reply && reply->status == 200) return;
    std::this_thread::sleep_for(100ms);
  }
  stop_process(pid_);
  throw std::runtime_error("supysonic-server did not answer; see " + (dir / "server.log").string());
}

Supysonic::~Supysonic() { stop_process(pid_); }

}  // namespace test_support
