#include "local_server/sendable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace local_server {

std::expected<SendableFile, std::string> SendableFile::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::system_category().message(errno));
  SendableFile file(fd, 0);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(std::system_category().message(errno));
  file.size_ = static_cast<std::uint64_t>(info.st_size);
  return file;
}

SendableFile::SendableFile(SendableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

SendableFile::~SendableFile() {
  if (fd_ >= 0) ::close(fd_);
}

http::FileBody SendableFile::body(std::uint64_t offset, std::uint64_t length) && {
  return {.fd = std::exchange(fd_, -1), .offset = offset, .length = length};
}

}  // namespace local_server
