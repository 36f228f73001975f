// The file index a scan builds while the previous one keeps serving: each found song or video is
// published at once (it can be streamed before the scan ends), and install() then replaces the
// state's index with exactly what this scan found, dropping files that are gone.
#pragma once
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "local_server/library.hpp"

namespace local_server {

class ServedPaths {
 public:
  explicit ServedPaths(LibraryState& state) : state_(state) {}

  void publish(const std::string& id, const std::filesystem::path& path) {
    paths_.insert_or_assign(id, path);
    const std::lock_guard lock(state_.paths_mutex);
    state_.paths.insert_or_assign(id, path);
  }

  void install() {
    const std::lock_guard lock(state_.paths_mutex);
    state_.paths = std::move(paths_);
  }

 private:
  LibraryState& state_;
  std::unordered_map<std::string, std::filesystem::path> paths_;
};

}  // namespace local_server
