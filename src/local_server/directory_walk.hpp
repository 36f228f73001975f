// A recursive walk over a folder that never follows symbolic links, and path containment.
#pragma once
#include <filesystem>
#include <functional>

namespace local_server {

// Called for each regular file with its path as walked (root joined with the names below it)
// and the canonical path of the directory holding it.
using FileVisitor = std::function<void(const std::filesystem::path& walk_path,
                                       const std::filesystem::path& canonical_dir)>;

// Visits the regular files under root depth-first in the order the file system lists them.
// Symbolic links are neither read nor entered, and unreadable entries and directories are
// skipped. canonical_root is root's canonical path: since no link is followed below root, each
// directory's canonical path is its parent's plus its name.
void walk_files(const std::filesystem::path& root, const std::filesystem::path& canonical_root,
                const FileVisitor& on_file);

// Whether path is root or lies below it, comparing whole components.
bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace local_server
