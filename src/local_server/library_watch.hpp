// Keeps the library in step with its folder while the server runs: watches every directory of
// the last successfully scanned folder with inotify and, once changes have settled, rescans it.
// The rescan goes through the library index, so it reads only the files that changed.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>

#include "local_server/library.hpp"

namespace local_server {

struct WatchTiming {
  // A rescan starts once no change has come for `quiet`, or `longest` after the first change of a
  // burst that does not settle (a long copy), so that new music shows within a few seconds.
  std::chrono::milliseconds quiet{2000};
  std::chrono::milliseconds longest{7000};
};

class LibraryWatcher {
 public:
  LibraryWatcher(std::shared_ptr<LibraryState> state, WatchTiming timing);

  // How often the watched tree was walked to take up a new library (tests and benchmarks).
  std::size_t tree_walks() const { return tree_walks_; }

 private:
  std::atomic<std::size_t> tree_walks_{0};
  std::jthread thread_;  // stopped and joined when the watcher goes; declared last
};

}  // namespace local_server
