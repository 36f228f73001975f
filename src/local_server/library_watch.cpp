#include "local_server/library_watch.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>

#include "common/log.hpp"
#include "local_server/directory_walk.hpp"

namespace local_server {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t watched_events = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                         IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                         IN_ONLYDIR;
constexpr int poll_interval_ms = 200;

// An inotify instance, or none (-1).
class InotifyFd {
 public:
  InotifyFd() = default;
  ~InotifyFd() { close(); }
  InotifyFd(const InotifyFd&) = delete;
  InotifyFd& operator=(const InotifyFd&) = delete;

  // A new instance in place of the old one: the old one's watches are gone.
  bool renew() {
    close();
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return fd_ >= 0;
  }
  int get() const { return fd_; }

 private:
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// The library as far as watching cares.
struct LibraryMark {
  std::optional<std::string> root;  // of the current or last scan, unless it failed
  std::uint64_t generation = 0;
  std::optional<fs::path> video_cache;
};

LibraryMark mark_of(const LibraryState& state) {
  LibraryMark mark;
  {
    const std::lock_guard lock(state.library_mutex);
    if (state.library.error) return mark;
    mark.root = state.library.root;
    mark.generation = state.library.generation;
  }
  const std::lock_guard lock(state.video_cache_mutex);
  mark.video_cache = state.video_cache_dir;
  return mark;
}

using WatchedDirs = std::unordered_map<int, fs::path>;  // watch descriptor -> directory

// Watches every directory under root except the video cache.
void watch_tree(int fd, const fs::path& root, const std::optional<fs::path>& video_cache,
                WatchedDirs& dirs) {
  std::error_code error;
  const fs::path canonical = fs::canonical(root, error);
  const std::optional<fs::path> cache =
      video_cache ? std::optional(fs::weakly_canonical(*video_cache, error)) : std::nullopt;
  bool reported = false;
  walk_files(
      root, error ? root : canonical,
      [&](const WalkedDirectory& dir) {
        if (cache && path_is_inside(dir.canonical, *cache)) return;
        const int watch = ::inotify_add_watch(fd, dir.path.c_str(), watched_events);
        if (watch >= 0) {
          dirs.insert_or_assign(watch, dir.path);
        } else if (!reported) {
          reported = true;
          common::log_line("cannot watch " + dir.path.string() + " for changes: " +
                           std::system_category().message(errno));
        }
      },
      [](const WalkedDirectory&, const DirectoryEntry&) {});
}

// Reads every queued event and watches the directories that appeared at once, so that nothing
// put into them is missed; whether there was any event.
bool take_events(int fd, const std::optional<fs::path>& video_cache, WatchedDirs& dirs) {
  alignas(inotify_event) std::array<char, 16384> buffer;
  bool any = false;
  for (ssize_t size; (size = ::read(fd, buffer.data(), buffer.size())) > 0;) {
    any = true;
    for (ssize_t at = 0; at < size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_ISDIR) == 0 || (event->mask & (IN_CREATE | IN_MOVED_TO)) == 0) continue;
      const auto parent = dirs.find(event->wd);
      if (parent != dirs.end()) watch_tree(fd, parent->second / event->name, video_cache, dirs);
    }
  }
  return any;
}

void watch(std::stop_token stop, const std::shared_ptr<LibraryState>& state, WatchTiming timing,
           std::atomic<std::size_t>& tree_walks) {
  InotifyFd inotify;
  WatchedDirs dirs;
  LibraryMark watched;
  bool pending = false;  // changes seen that no rescan has taken in yet
  Clock::time_point first_change{};
  Clock::time_point last_change{};
  while (!stop.stop_requested()) {
    if (inotify.get() >= 0) {
      pollfd ready{.fd = inotify.get(), .events = POLLIN, .revents = 0};
      if (::poll(&ready, 1, poll_interval_ms) > 0 &&
          take_events(inotify.get(), watched.video_cache, dirs)) {
        last_change = Clock::now();
        if (!pending) first_change = last_change;
        pending = true;
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(poll_interval_ms));
    }

    // Another folder is watched anew; a new library of the same folder may have new directories,
    // which are added to the watches already there (so that no change in the others is missed).
    const LibraryMark now_marked = mark_of(*state);
    const bool new_root = now_marked.root && now_marked.root != watched.root;
    if (new_root) {
      dirs.clear();
      if (!inotify.renew()) {
        common::log_line("cannot watch the music folder: " + std::system_category().message(errno));
      }
    }
    if (now_marked.root && (new_root || now_marked.generation != watched.generation)) {
      if (inotify.get() >= 0) {
        watch_tree(inotify.get(), *now_marked.root, now_marked.video_cache, dirs);
        ++tree_walks;
      }
      watched = now_marked;
    }

    if (!pending || state->scanning || !watched.root) continue;
    const Clock::time_point now = Clock::now();
    if (now - last_change < timing.quiet && now - first_change < timing.longest) continue;
    pending = false;
    common::log_line("the music folder changed: rescanning");
    start_scan(state, *watched.root);
  }
}

}  // namespace

LibraryWatcher::LibraryWatcher(std::shared_ptr<LibraryState> state, WatchTiming timing)
    : thread_([this, state = std::move(state), timing](std::stop_token stop) {
        try {
          watch(stop, state, timing, tree_walks_);
        } catch (const std::exception& error) {
          common::log_line(std::string("the music folder is no longer watched: ") + error.what());
        }
      }) {}

}  // namespace local_server
