/*
 * Starts a program from an argument vector with posix_spawnp and collects what it writes. Standard
 * input comes from /dev/null, standard output (and standard error when asked) goes into a pipe,
 * and every other descriptor is closed in the child. The parent then loops: it waits on the pipe
 * for up to 50 ms, drains it, and checks whether the child has ended. It kills and reaps the child
 * once the deadline passes or a stop is requested.
 */
#include "common/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/unique_fd.hpp"

extern char** environ;

namespace common {
namespace {

constexpr auto poll_interval = std::chrono::milliseconds(50);

class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Appends whatever the pipe holds now; returns false once the writer has closed it.
bool drain(int fd, std::string& output) {
  // The read end is non-blocking, so EAGAIN means the pipe is empty but still open and gives true;
  // a read of 0 (end of file) or any other error gives false.
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
}

// Gives the exit code, -1 for a child ended by a signal or a failed waitpid, and -2 while it still
// runs under WNOHANG; EINTR is retried.
int wait_for(pid_t pid, int flags) {
  int status = 0;
  while (true) {
    const pid_t result = ::waitpid(pid, &status, flags);
    if (result == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (result == 0) return -2;  // still running (only with WNOHANG)
    if (errno != EINTR) return -1;
  }
}

}  // namespace

std::expected<ChildResult, std::string> run_child(const std::vector<std::string>& argv,
                                                  std::chrono::milliseconds timeout,
                                                  const ChildOptions& options) {
  if (argv.empty()) return std::unexpected("no program given");
  int pipe_fds[2];
  // Both ends are close-on-exec so no other spawned program inherits them; the child still gets
  // the write end, because dup2 onto 1 and 2 clears that flag.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return std::unexpected(std::string("cannot create a pipe: ") + std::strerror(errno));
  }
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);

  SpawnActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), STDOUT_FILENO);
  if (options.capture_error) {
    ::posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), STDERR_FILENO);
  }
  // The child gets standard input, output and error only: never the servers' sockets or files
  // that some library opened without close-on-exec.
  ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  const int spawn_error =
      ::posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ);
  if (spawn_error != 0) {
    return std::unexpected("cannot start " + argv[0] + ": " + std::strerror(spawn_error));
  }
  // The parent must drop its write end, or the pipe never reaches end of file while the parent
  // holds it. The read end is then made non-blocking so drain returns as soon as the pipe is
  // empty, instead of blocking past the deadline.
  write_end.reset();
  ::fcntl(read_end.get(), F_SETFL, ::fcntl(read_end.get(), F_GETFL) | O_NONBLOCK);

  ChildResult result;
  bool pipe_open = true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (pipe_open) {
      pollfd entry{.fd = read_end.get(), .events = POLLIN, .revents = 0};
      ::poll(&entry, 1, static_cast<int>(poll_interval.count()));
      // The result of poll is ignored: drain reads whatever is there either way, and a timeout of
      // 50 ms only paces the loop.
      pipe_open = drain(read_end.get(), result.output);
    } else {
      ::usleep(static_cast<useconds_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(poll_interval).count()));
    }
    const int status = wait_for(pid, WNOHANG);
    if (status != -2) {
      // A last drain picks up output written between the previous drain and the exit.
      if (pipe_open) drain(read_end.get(), result.output);
      result.exit_status = status;
      return result;
    }
    // After SIGKILL the blocking wait reaps the child, so no zombie is left behind.
    const bool stopped = options.stop.stop_requested();
    if (stopped || std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      wait_for(pid, 0);
      return std::unexpected(argv[0] + (stopped ? " was stopped" : " ran out of time"));
    }
  }
}

}  // namespace common
