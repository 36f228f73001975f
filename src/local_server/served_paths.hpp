// The file index a scan builds while the previous one keeps serving: each found song or video is
// published at once (it can be streamed before the scan ends), and install() then replaces the
// state's index with exactly what this scan found, dropping files that are gone.
#pragma once
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_set>

#include "local_server/library.hpp"

namespace local_server {

class ServedPaths {
 public:
  explicit ServedPaths(LibraryState& state) : state_(state) {}

  void publish(const std::string& id, std::string path) {
    published_.insert(id);
    const std::lock_guard lock(state_.paths_mutex);
    state_.paths.insert_or_assign(id, std::move(path));
  }

  void install() {
    const std::lock_guard lock(state_.paths_mutex);
    std::erase_if(state_.paths, [&](const auto& entry) { return !published_.contains(entry.first); });
  }

 private:
  LibraryState& state_;
  std::unordered_set<std::string> published_;  // ids only: a path with its parts weighs ~1 kB
};

}  // namespace local_server
