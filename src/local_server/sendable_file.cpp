#include "local_server/sendable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace local_server {

std::expected<SendableFile, std::string> SendableFile::open(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO put where a song was must not wait for a writer; the check below
  // then refuses it, as it refuses devices and directories.
  common::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::unexpected(std::system_category().message(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(std::system_category().message(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected("not a regular file");
  return SendableFile(std::move(fd));
}

std::expected<std::uint64_t, std::string> SendableFile::size() const {
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) return std::unexpected(std::system_category().message(errno));
  return static_cast<std::uint64_t>(info.st_size);
}

http::FileBody SendableFile::body(std::uint64_t offset, std::uint64_t length) && {
  return {.fd = fd_.release(), .offset = offset, .length = length};
}

}  // namespace local_server
