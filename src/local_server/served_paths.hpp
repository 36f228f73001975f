// The file index a scan builds while the previous one keeps serving: each found song or video is
// published at once (it can be streamed before the scan ends), and install() then replaces the
// state's index with exactly what this scan found, dropping files that are gone. A library kept
// from the last scan brings its whole index instead (replace_with). Only the scan that owns this
// object changes the state's index while it lives.
#pragma once
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "local_server/library.hpp"

namespace local_server {

class ServedPaths {
 public:
  explicit ServedPaths(LibraryState& state) : state_(state) {}

  void publish(const std::string& id, std::string path) {
    const std::lock_guard lock(state_.paths_mutex);
    const auto entry = state_.paths.insert_or_assign(id, std::move(path)).first;
    published_.insert(entry->first);
  }

  // A whole index at once, for install() to put in place of the state's.
  void replace_with(std::unordered_map<std::string, std::string> paths) {
    replacement_ = std::move(paths);
  }

  void install() {
    const std::lock_guard lock(state_.paths_mutex);
    if (replacement_) {
      std::swap(state_.paths, *replacement_);  // the previous index is freed without the lock
    } else {
      std::erase_if(state_.paths, [&](const auto& entry) { return !published_.contains(entry.first); });
    }
  }

 private:
  LibraryState& state_;
  // The ids published, as views of the index's own keys: nothing else removes them before install.
  std::unordered_set<std::string_view> published_;
  std::optional<std::unordered_map<std::string, std::string>> replacement_;
};

}  // namespace local_server
