// A file opened for sending as a response body. The descriptor is owned here until body() hands
// it to the HTTP server, which closes it once the response is over.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "http/message.hpp"
#include "common/unique_fd.hpp"

namespace local_server {

class SendableFile {
 public:
  // Opens a regular file for reading; anything else (a FIFO, a device, a directory) fails at
  // once, without waiting. A failure is the operating system's text or "not a regular file".
  static std::expected<SendableFile, std::string> open(const std::filesystem::path& path);

  // The size of the open file; a failure is the operating system's text.
  std::expected<std::uint64_t, std::string> size() const;
  // The bytes [offset, offset + length) as a body; the descriptor leaves this object.
  http::FileBody body(std::uint64_t offset, std::uint64_t length) &&;

 private:
  explicit SendableFile(common::UniqueFd fd) : fd_(std::move(fd)) {}

  common::UniqueFd fd_;
};

}  // namespace local_server
