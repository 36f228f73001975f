#include "support/http_test_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Appends received bytes to text and returns their count; 0 when the peer closed or reset the
// connection, -1 on another error or when nothing came before the deadline.
ssize_t receive(int fd, std::string& text, Clock::time_point deadline) {
  // The remaining time is rounded up, so 0.3 ms left still gives one 1 ms poll; once the deadline
  // has passed, left is 0 or less and no poll happens.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  pollfd ready{fd, POLLIN, 0};
  // poll returns 0 on a time-out and a negative value on an error; both become -1.
  if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) return -1;
  char chunk[16384];
  const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
  // A reset is reported like an orderly close (recv returning 0), so callers see both as the end
  // of the stream.
  if (got < 0) return errno == ECONNRESET ? 0 : -1;
  text.append(chunk, static_cast<std::size_t>(got));
  return got;
}

}  // namespace

RawConnection::RawConnection(std::uint16_t port, const std::string& source_address)
    : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in source{};
  source.sin_family = AF_INET;
  // An empty source_address skips binding and lets the system choose the source; otherwise the
  // address must parse and bind, with port 0 so the system picks the local port.
  const bool bound = source_address.empty() ||
                     (::inet_pton(AF_INET, source_address.c_str(), &source.sin_addr) == 1 &&
                      ::bind(fd_, reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || !bound || ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // The reason is taken before close, which could change errno.
    const std::string reason = std::strerror(errno);
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("connect to 127.0.0.1:" + std::to_string(port) + ": " + reason);
  }
}

RawConnection::~RawConnection() { ::close(fd_); }

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a send on a connection the peer closed into an error return instead of
    // SIGPIPE, which would end the test process; the loop covers partial sends.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::expected<RawResponse, std::string> RawConnection::read_response(bool head_request,
                                                                     std::chrono::milliseconds timeout) {
  namespace beast_http = boost::beast::http;
  beast_http::response_parser<beast_http::string_body> parser;
  // Eager parsing lets one put call take body bytes along with the header instead of stopping
  // after the header.
  parser.eager(true);
  // For a HEAD response the parser expects no body even when Content-Length is present.
  parser.skip(head_request);
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!parser.is_done()) {
    boost::system::error_code ec;
    if (!unparsed_.empty()) {
      // put returns how many bytes it consumed; only those are erased, so bytes of a following
      // response remain for the next call.
      unparsed_.erase(0, parser.put(boost::asio::buffer(unparsed_), ec));
      if (parser.is_done()) break;
      // need_more only means the buffer ended mid-message; any other error means the bytes are not
      // a response.
      if (ec && ec != beast_http::error::need_more) return std::unexpected("bad response: " + ec.message());
    }
    const ssize_t got = receive(fd_, unparsed_, deadline);
    if (got == 0) {
      // put_eof completes a response whose body runs to the close; when the message still needed
      // bytes it sets an error.
      parser.put_eof(ec);
      if (ec) return std::unexpected("connection closed: " + ec.message());
    } else if (got < 0) {
      return std::unexpected("no complete response in time");
    }
  }
  RawResponse response{.status = parser.get().result_int(), .body = std::move(parser.get().body())};
  // Headers are copied in the order received, with names as sent.
  for (const auto& field : parser.get()) response.headers.emplace_back(field.name_string(), field.value());
  return response;
}

bool RawConnection::closed_by_peer(std::chrono::milliseconds within) {
  const Clock::time_point deadline = Clock::now() + within;
  for (;;) {
    std::string dropped;
    const ssize_t got = receive(fd_, dropped, deadline);
    // Received data keeps the loop going; only a close (0) or a time-out or error (-1) ends it.
    if (got <= 0) return got == 0;
  }
}

std::expected<RawResponse, std::string> raw_exchange(std::uint16_t port, std::string_view request,
                                                     const std::string& source_address) {
  RawConnection connection(port, source_address);
  if (!connection.send(request)) return std::unexpected("cannot send the request");
  // The HEAD check is case-sensitive and needs the trailing space.
  return connection.read_response(request.starts_with("HEAD "));
}

}  // namespace test_support
