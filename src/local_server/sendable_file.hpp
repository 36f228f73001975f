// A file opened for sending as a response body. The descriptor is owned here until body() hands
// it to the HTTP server, which closes it once the response is over.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "http/message.hpp"

namespace local_server {

class SendableFile {
 public:
  // Opens path for reading and reads its size from the open file. Failures are the operating
  // system's texts.
  static std::expected<SendableFile, std::string> open(const std::filesystem::path& path);

  SendableFile(SendableFile&& other) noexcept;
  SendableFile& operator=(SendableFile&&) = delete;
  SendableFile(const SendableFile&) = delete;
  SendableFile& operator=(const SendableFile&) = delete;
  ~SendableFile();

  std::uint64_t size() const { return size_; }
  // The bytes [offset, offset + length) as a body; the descriptor leaves this object.
  http::FileBody body(std::uint64_t offset, std::uint64_t length) &&;

 private:
  SendableFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace local_server
