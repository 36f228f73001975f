#include "local_server/directory_walk.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

namespace local_server {

void walk_files(const std::filesystem::path& root, const std::filesystem::path& canonical_root,
                const FileVisitor& on_file) {
  namespace fs = std::filesystem;
  struct OpenDirectory {
    fs::directory_iterator entries;
    fs::path canonical;
  };
  std::error_code error;
  fs::directory_iterator top(root, error);
  if (error) return;
  std::vector<OpenDirectory> open;  // one per level of the current descent
  open.push_back({std::move(top), canonical_root});

  while (!open.empty()) {
    OpenDirectory& current = open.back();
    if (current.entries == fs::directory_iterator()) {
      open.pop_back();
      continue;
    }
    const fs::file_type type = current.entries->symlink_status(error).type();
    fs::path entry = current.entries->path();
    current.entries.increment(error);
    if (error) current.entries = fs::directory_iterator();  // the rest cannot be listed

    if (type == fs::file_type::regular) {
      on_file(entry, current.canonical);
    } else if (type == fs::file_type::directory) {
      fs::directory_iterator below(entry, error);
      if (error) continue;
      OpenDirectory next{std::move(below), current.canonical / entry.filename()};
      open.push_back(std::move(next));  // invalidates current
    }
  }
}

bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& root) {
  return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

}  // namespace local_server
