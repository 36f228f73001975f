// The bytes of a whole file, mapped from the page cache rather than copied when it can be: a
// large file is then neither copied nor faulted into fresh memory page by page (a read of the
// library index at a hundred thousand songs spent most of its time doing that). Meant for files
// the program replaces only by renaming another over them, so that the version mapped stays
// whole until it is unmapped; a file truncated in place by someone else while mapped would
// fault its reader.
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace common {

class FileBytes {
 public:
  FileBytes() = default;
  explicit FileBytes(std::string text) : text_(std::move(text)) {}
  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  // The file mapped, or read should it not map; nothing when it cannot be opened or read.
  static std::optional<FileBytes> of(const std::filesystem::path& path);

  std::string_view view() const;

 private:
  void unmap();

  std::string text_;  // when read rather than mapped
  void* mapped_ = nullptr;
  std::size_t mapped_size_ = 0;
};

}  // namespace common
