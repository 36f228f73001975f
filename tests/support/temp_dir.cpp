/*
 * Creates a uniquely named directory under the system temporary directory and, on destruction,
 * removes it with all its contents, first giving the owner full permissions on every directory so
 * the walk and removal can enter them.
 */
#include "support/temp_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "jl-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the created path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary directory: " +
                             std::string(std::strerror(errno)));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  namespace fs = std::filesystem;
  // Errors are collected and ignored so the destructor never throws.
  std::error_code ignored;
  // Tests may leave unreadable directories behind: each one gets its permissions back before
  // the iterator tries to enter it.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  std::error_code walk_error;
  for (fs::recursive_directory_iterator entry(path_, walk_error), end; !walk_error && entry != end;
       entry.increment(walk_error)) {
    // symlink_status keeps links to directories from being followed or having their targets'
    // permissions changed.
    if (entry->symlink_status(ignored).type() == fs::file_type::directory) {
      fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

}  // namespace test_support
