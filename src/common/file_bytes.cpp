/*
 * Holds a whole file either as a private read-only mapping or as an owned string, and view()
 * returns whichever is set. of() maps only regular files larger than zero bytes, since a mapping
 * needs a size; anything else, and any failed mmap, falls back to read_file. Moves hand the
 * mapping over and null the source, so exactly one object unmaps it.
 */
#include "common/file_bytes.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <utility>

#include "common/files.hpp"
#include "common/unique_fd.hpp"

namespace common {

// The source keeps no mapping, so its destructor does nothing.
FileBytes::FileBytes(FileBytes&& other) noexcept
    : text_(std::move(other.text_)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      mapped_size_(std::exchange(other.mapped_size_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  // A self-move would otherwise unmap its own pages before taking them back.
  if (this != &other) {
    unmap();
    text_ = std::move(other.text_);
    mapped_ = std::exchange(other.mapped_, nullptr);
    mapped_size_ = std::exchange(other.mapped_size_, 0);
  }
  return *this;
}

FileBytes::~FileBytes() { unmap(); }

void FileBytes::unmap() {
  if (mapped_ != nullptr) ::munmap(std::exchange(mapped_, nullptr), std::exchange(mapped_size_, 0));
}

std::optional<FileBytes> FileBytes::of(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0) return std::nullopt;
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    // Populated at once: one call maps every page instead of a fault for each.
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ,
                          MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
    if (mapped != MAP_FAILED) {
      FileBytes bytes;
      bytes.mapped_ = mapped;
      bytes.mapped_size_ = static_cast<std::size_t>(info.st_size);
      return bytes;
    }
  }
  // Reached for pipes, /proc files and empty files, which read_file can still read.
  std::optional<std::string> text = read_file(path);
  if (!text) return std::nullopt;
  return FileBytes(std::move(*text));
}

// The view stays valid only while this object lives and is not moved from.
std::string_view FileBytes::view() const {
  if (mapped_ != nullptr) return {static_cast<const char*>(mapped_), mapped_size_};
  return text_;
}

}  // namespace common
