#include "local_server/read_only_file_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace local_server {

ReadOnlyFileStream::ReadOnlyFileStream(const std::filesystem::path& path)
    : name_(path.native()), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  struct stat info {};
  if (fd_ && ::fstat(fd_.get(), &info) == 0) {
    size_ = static_cast<long>(info.st_size);
  } else {
    fd_.reset();
  }
}

long ReadOnlyFileStream::read_at(long offset, char* out, long count) const {
  long done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd_.get(), out + done, static_cast<std::size_t>(count - done),
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
  }
  return done;
}

// A window that holds [offset, offset + count): starting at offset when reading forwards, ending
// at offset + count when reading backwards (a search for a file's last frame), and ending at the
// end of the file when offset is near it, so that the tags kept there are read together.
void ReadOnlyFileStream::fill_window(long offset, long count) {
  const bool backwards = !window_.empty() && offset < window_start_;
  const long start = backwards ? offset + count - window_size : offset;
  window_start_ = std::max(0L, std::min(start, size_ - window_size));
  // Read straight into the window's room, never filled with zeros first.
  window_.resize_and_overwrite(
      static_cast<std::size_t>(std::min(window_size, size_ - window_start_)),
      [&](char* data, std::size_t room) {
        return static_cast<std::size_t>(read_at(window_start_, data, static_cast<long>(room)));
      });
}

TagLib::ByteVector ReadOnlyFileStream::readBlock(unsigned long length) {
  if (!isOpen() || length == 0 || position_ >= size_) return {};
  const long count = static_cast<long>(std::min<unsigned long>(length, size_ - position_));
  TagLib::ByteVector bytes;
  if (count > window_size) {
    bytes.resize(static_cast<unsigned int>(count));
    bytes.resize(static_cast<unsigned int>(read_at(position_, bytes.data(), count)));
  } else {
    const long window_end = window_start_ + static_cast<long>(window_.size());
    if (position_ < window_start_ || position_ + count > window_end) fill_window(position_, count);
    // A read error leaves a short window: give what it holds.
    const long available =
        std::clamp(window_start_ + static_cast<long>(window_.size()) - position_, 0L, count);
    bytes = TagLib::ByteVector(window_.data() + (position_ - window_start_),
                               static_cast<unsigned int>(available));
  }
  position_ += bytes.size();
  return bytes;
}

void ReadOnlyFileStream::seek(long offset, Position from) {
  if (!isOpen()) return;
  long base = 0;
  if (from == Current) base = position_;
  if (from == End) base = size_;
  if (base + offset >= 0) position_ = base + offset;
}

}  // namespace local_server
