/*
 * Walks a directory tree depth-first without recursion and without following symbolic links. Each
 * directory is listed once into a DirectoryListing whose by_name index answers later name queries
 * by binary search. walk_files keeps a stack of open levels, each holding the DIR handle, the
 * listing and a cursor: entering a subdirectory pushes a level and calls the directory visitor,
 * and exhausting a listing pops it.
 */
#include "local_server/directory_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace local_server {
namespace {

namespace fs = std::filesystem;

// Owns one DIR* and closes it once: a move leaves the source null, so the vector of levels can
// relocate handles without a double closedir, and move assignment is deleted so an open handle is
// never overwritten.
class DirectoryHandle {
 public:
  explicit DirectoryHandle(DIR* dir) : dir_(dir) {}
  DirectoryHandle(DirectoryHandle&& other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}
  DirectoryHandle& operator=(DirectoryHandle&&) = delete;
  ~DirectoryHandle() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

fs::file_type type_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return fs::file_type::regular;
  if (S_ISDIR(mode)) return fs::file_type::directory;
  if (S_ISLNK(mode)) return fs::file_type::symlink;
  return fs::file_type::unknown;
}

fs::file_type listed_type(DIR* dir, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return fs::file_type::regular;
    case DT_DIR:
      return fs::file_type::directory;
    case DT_LNK:
      return fs::file_type::symlink;
    case DT_UNKNOWN:
      break;  // some file systems leave the type to a stat
    default:
      // Fifos, sockets and devices come out as unknown, which the walk neither visits nor enters.
      return fs::file_type::unknown;
  }
  // Only reached for DT_UNKNOWN; AT_SYMLINK_NOFOLLOW keeps a link reported as symlink, and a
  // failed fstatat yields none, which the walk also skips.
  struct stat info {};
  if (::fstatat(::dirfd(dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
    return fs::file_type::none;
  return type_of_mode(info.st_mode);
}

// Everything dir lists (what could be read of it when reading fails half-way).
DirectoryListing list_directory(const DirectoryHandle& dir) {
  DirectoryListing listing;
  // readdir returns null both at the end and on an error, so a failing read ends the loop keeping
  // the entries read so far.
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    listing.entries.push_back({std::string(name), listed_type(dir.get(), *entry)});
  }
  listing.by_name.resize(listing.entries.size());
  for (std::uint32_t i = 0; i < listing.by_name.size(); ++i) listing.by_name[i] = i;
  // by_name is sorted by the byte order of the names, the order type_of relies on for its
  // lower_bound and exact compare.
  std::ranges::sort(listing.by_name, {},
                    [&](std::uint32_t i) -> const std::string& { return listing.entries[i].name; });
  return listing;
}

}  // namespace

fs::file_type DirectoryListing::type_of(std::string_view name) const {
  const auto found = std::ranges::lower_bound(
      by_name, name, {}, [&](std::uint32_t i) -> std::string_view { return entries[i].name; });
  if (found == by_name.end() || entries[*found].name != name) return fs::file_type::not_found;
  return entries[*found].type;
}

bool exists_as_file(const WalkedDirectory& dir, std::string_view name) {
  switch (dir.listing.type_of(name)) {
    case fs::file_type::regular:
      return true;
    // A listed link is resolved by stat on the joined path, following links, so a link to a
    // regular file counts while a dangling link or a link to a directory does not.
    case fs::file_type::symlink: {
      struct stat info {};
      return ::stat(join_path(dir.path.native(), name).c_str(), &info) == 0 &&
             S_ISREG(info.st_mode);
    }
    default:
      return false;
  }
}

void walk_files(const fs::path& root, const fs::path& canonical_root,
                const DirectoryVisitor& on_directory, const FileVisitor& on_file) {
  struct OpenLevel {
    fs::path path;
    fs::path canonical;
    DirectoryHandle handle;  // kept open while the walk is below it: one per level of depth
    DirectoryListing listing;
    std::size_t next = 0;

    WalkedDirectory walked() const {
      return {path, canonical, listing, ::dirfd(handle.get())};
    }
  };
  std::vector<OpenLevel> levels;  // one per directory of the current descent
  const auto enter = [&](fs::path path, fs::path canonical) {
    DirectoryHandle handle(::opendir(path.c_str()));
    // An unreadable directory is skipped: no level is pushed and on_directory is not called for
    // it.
    if (handle.get() == nullptr) return;
    DirectoryListing listing = list_directory(handle);
    levels.push_back({std::move(path), std::move(canonical), std::move(handle), std::move(listing)});
    on_directory(levels.back().walked());
  };

  enter(root, canonical_root);
  // The loop always works on the deepest level; when its cursor reaches the end the level is
  // popped, closing its directory, and its parent resumes at its next entry.
  while (!levels.empty()) {
    OpenLevel& level = levels.back();
    if (level.next == level.listing.entries.size()) {
      levels.pop_back();
      continue;
    }
    // entry stays valid through on_file, but enter pushes onto levels, which may reallocate; the
    // joined paths are built as arguments before the push, and neither level nor entry is used
    // after it.
    const DirectoryEntry& entry = level.listing.entries[level.next++];
    if (entry.type == fs::file_type::regular) {
      on_file(level.walked(), entry);
    } else if (entry.type == fs::file_type::directory) {
      enter(level.path / entry.name, level.canonical / entry.name);  // level is stale afterwards
    }
  }
}

bool path_is_inside(const fs::path& path, const fs::path& root) {
  // Compares components, not characters: root /a/b holds /a/b and /a/b/c but not /a/bc, and a path
  // shorter than root is never inside.
  return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string joined(dir);
  // An empty dir yields name alone; "a" or "a/" joined with "x" both give "a/x".
  if (!joined.empty() && joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

}  // namespace local_server
