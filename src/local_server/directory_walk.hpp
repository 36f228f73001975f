// A recursive walk over a folder that never follows symbolic links. Each directory is listed once,
// and its listing answers the scan's questions about side files without further system calls.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace local_server {

struct DirectoryEntry {
  std::string name;
  std::filesystem::file_type type;  // as listed: a symbolic link is symlink, not its target's type
};

struct DirectoryListing {
  std::vector<DirectoryEntry> entries;  // in the order the file system lists them
  std::vector<std::uint32_t> by_name;   // indexes into entries, sorted by name

  // The listed type of name; not_found when it is not listed.
  std::filesystem::file_type type_of(std::string_view name) const;
};

struct WalkedDirectory {
  const std::filesystem::path& path;       // as walked: the root joined with the names below it
  const std::filesystem::path& canonical;  // since no link is followed below the root, the
                                           // canonical root joined with the same names
  const DirectoryListing& listing;
  int fd;  // the directory, open during the visit (for fstatat and the like)
};

// Whether name exists in dir as a regular file, links followed (only a link costs a stat).
bool exists_as_file(const WalkedDirectory& dir, std::string_view name);

using DirectoryVisitor = std::function<void(const WalkedDirectory& dir)>;
using FileVisitor = std::function<void(const WalkedDirectory& dir, const DirectoryEntry& file)>;

// Visits every directory under root (root included) and each regular file in it, depth-first in
// the order the file system lists entries: a subdirectory is entered where it is listed.
// Symbolic links are neither read nor entered; unreadable directories are skipped.
void walk_files(const std::filesystem::path& root, const std::filesystem::path& canonical_root,
                const DirectoryVisitor& on_directory, const FileVisitor& on_file);

// Whether path is root or lies below it, comparing whole components.
bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& root);

// dir + "/" + name as text, without doubling a trailing separator.
std::string join_path(std::string_view dir, std::string_view name);

}  // namespace local_server
