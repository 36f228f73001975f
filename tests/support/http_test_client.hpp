// Raw HTTP over a loopback socket for server tests: send bytes exactly as written, parse what
// comes back, and notice when the server closes the connection.
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.hpp"

namespace test_support {

struct RawResponse {
  unsigned status = 0;
  std::vector<http::Header> headers;  // names as sent
  std::string body;                   // de-chunked

  std::optional<std::string_view> header(std::string_view name) const { return http::last_header(headers, name); }
};

class RawConnection {
 public:
  // Connects to 127.0.0.1:port, from source_address when one is given (any 127.x.x.x works: Linux
  // routes all of 127/8 to the loopback interface); throws std::runtime_error when that fails.
  explicit RawConnection(std::uint16_t port, const std::string& source_address = "");
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  ~RawConnection();

  // Sends bytes as they are; false when the connection is gone.
  bool send(std::string_view bytes);
  // Reads one response (no body for a HEAD request). Fails on a time-out, an early close or
  // bytes that are not a response.
  std::expected<RawResponse, std::string> read_response(bool head_request = false,
                                                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // True when the server closes the connection within the time (bytes before the end are dropped).
  bool closed_by_peer(std::chrono::milliseconds within = std::chrono::seconds(5));

 private:
  int fd_ = -1;
  std::string unparsed_;  // received bytes not yet taken by a response
};

// One request on a new connection, and its response.
std::expected<RawResponse, std::string> raw_exchange(std::uint16_t port, std::string_view request,
                                                     const std::string& source_address = "");

}  // namespace test_support
