// A file for TagLib to read, opened read-only. TagLib's own stream asks the kernel for its
// position at every step and reads through a 4 KiB buffer: a tag read costs dozens of system
// calls, which is most of a scan's kernel time. This one keeps its position itself and reads a
// window of the file at a time, so that a whole small file, or a tag at its start or end, takes
// one read.
#pragma once
#include <taglib/tiostream.h>

#include <filesystem>
#include <string>

#include "common/unique_fd.hpp"

namespace local_server {

class ReadOnlyFileStream : public TagLib::IOStream {
 public:
  // How much is read at once, unless a read asks for more.
  static constexpr long window_size = 64 * 1024;

  // Opens path; isOpen() tells whether it could.
  explicit ReadOnlyFileStream(const std::filesystem::path& path);

  TagLib::FileName name() const override { return name_.c_str(); }
  TagLib::ByteVector readBlock(unsigned long length) override;
  bool readOnly() const override { return true; }
  bool isOpen() const override { return static_cast<bool>(fd_); }
  // A seek before the start is refused and leaves the position as it was; one past the end is
  // allowed, and reads there give nothing.
  void seek(long offset, Position from = Beginning) override;
  long tell() const override { return position_; }
  // The size when opened: the file is read, never written, during one tag read.
  long length() override { return size_; }

  // Writing is refused: these change nothing.
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  void truncate(long) override {}

 private:
  // Reads up to count bytes at offset into out; fewer at the end of the file or on an error.
  long read_at(long offset, char* out, long count) const;
  void fill_window(long offset, long count);

  std::string name_;
  common::UniqueFd fd_;
  long size_ = 0;
  long position_ = 0;
  std::string window_;  // the bytes of the file from window_start_
  long window_start_ = 0;
};

}  // namespace local_server
