// The request view handed to a server's handler and the response it gives back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace http {

using Header = std::pair<std::string, std::string>;

// Value of the first or the last header with this name (ASCII case-insensitive), if any.
std::optional<std::string_view> first_header(const std::vector<Header>& headers, std::string_view name);
std::optional<std::string_view> last_header(const std::vector<Header>& headers, std::string_view name);

struct Request {
  std::string method;                // as sent, e.g. "GET"
  std::string target;                // raw request target (path and query), never decoded
  std::vector<Header> headers;       // in arrival order, names as sent
  std::string remote_address;        // client IP address as text
  // Reads the whole body, failing with "request body too large" when it exceeds limit bytes,
  // or with the read error's text. Call at most once; a request whose body the handler does
  // not read ends its connection after the response.
  std::function<std::expected<std::string, std::string>(std::size_t limit)> read_body;

  // Value of the last header with this name (case-insensitive), if any.
  std::optional<std::string_view> header(std::string_view name) const;
  // Value of the first header with this name (case-insensitive), if any.
  std::optional<std::string_view> first_header(std::string_view name) const;
};

// A part of an open file sent with a known length. The fd is owned: the server closes it once the
// response is over, also when it was not (fully) sent.
struct FileBody {
  int fd = -1;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// A pull-style body: read fills the buffer and returns the byte count, 0 at the end, or an
// error text (the connection is then closed). Without a length the body is sent chunked.
struct StreamBody {
  std::function<std::expected<std::size_t, std::string>(std::span<char> buffer)> read;
  std::optional<std::uint64_t> length;
};

// The server adds Content-Length or Transfer-Encoding and Connection itself. No body is sent in
// answer to HEAD or with status 1xx, 204 or 304.
struct Response {
  unsigned status = 200;
  std::vector<Header> headers;
  std::variant<std::string, FileBody, StreamBody> body;
};

using Handler = std::function<Response(Request&)>;

}  // namespace http
