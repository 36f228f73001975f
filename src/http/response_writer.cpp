/*
 * Writes one response. The head goes through Beast's serializer, and then the body variant is sent
 * as a string write, a sendfile loop or a pull-stream loop. send_response first picks the framing
 * (Content-Length, chunked, or ended by closing), and the body senders follow it. The result is
 * true only when the body went out whole and the framing leaves the connection reusable.
 */
#include "http/response_writer.hpp"

#include <sys/sendfile.h>

#include <algorithm>
#include <boost/asio/write.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "common/unique_fd.hpp"

namespace http {
namespace {

namespace beast_http = boost::beast::http;
namespace asio = boost::asio;

// Caps each sendfile call, so the stop flag is checked at least every 64 KiB.
constexpr std::size_t file_chunk = 64 * 1024;
constexpr std::size_t stream_buffer = 32 * 1024;

// 1xx, 204 and 304 responses never carry a body.
bool status_allows_body(unsigned status) { return status / 100 != 1 && status != 204 && status != 304; }

std::optional<std::uint64_t> known_length(const Response& response) {
  struct Visitor {
    std::optional<std::uint64_t> operator()(const std::string& body) const { return body.size(); }
    std::optional<std::uint64_t> operator()(const FileBody& body) const { return body.length; }
    std::optional<std::uint64_t> operator()(const StreamBody& body) const { return body.length; }
  };
  return std::visit(Visitor{}, response.body);
}

// asio::write keeps writing until every buffer is sent or an error occurs.
bool send_all(SocketIo& io, const auto& buffers) {
  boost::system::error_code ec;
  asio::write(io, buffers, ec);
  return !ec;
}

bool send_file(SocketIo& io, const FileBody& file) {
  off_t offset = static_cast<off_t>(file.offset);
  std::uint64_t left = file.length;
  while (left > 0) {
    if (io.stopping()) return false;
    // sendfile advances offset itself, so the loop only tracks how much is left.
    const ssize_t sent = ::sendfile(io.fd(), file.fd, &offset, std::min<std::uint64_t>(left, file_chunk));
    if (sent > 0) {
      left -= static_cast<std::uint64_t>(sent);
    } else if (sent == 0) {
      return false;  // the file ended before the promised length
    } else if (errno == EAGAIN) {
      // The socket buffer is full: wait for it to drain, and give up when wait_writable returns
      // true.
      if (io.wait_writable()) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool send_stream(SocketIo& io, const StreamBody& stream, bool chunked) {
  std::vector<char> buffer(stream_buffer);
  std::optional<std::uint64_t> left = stream.length;
  // An empty optional never equals 0, so a stream without a length runs until read returns 0.
  while (left != 0) {
    // With a length of 70000 and a 32 KiB buffer, the reads ask for 32768, 32768 and then 4464
    // bytes.
    const std::size_t wanted = left ? std::min<std::uint64_t>(*left, buffer.size()) : buffer.size();
    const auto got = stream.read(std::span(buffer.data(), wanted));
    if (!got) return false;
    // Clamped, so a read that claims more than it was asked for cannot send past the buffer.
    const std::size_t count = std::min(*got, wanted);
    if (count == 0) {
      // A stream with a length that ends early cannot be completed: only closing tells the peer.
      return !left && (!chunked || send_all(io, beast_http::make_chunk_last()));
    }
    const auto bytes = asio::buffer(buffer.data(), count);
    if (!(chunked ? send_all(io, beast_http::make_chunk(bytes)) : send_all(io, bytes))) return false;
    if (left) *left -= count;
  }
  return true;
}

}  // namespace

bool send_response(SocketIo& io, Response response, const ResponseFraming& framing) {
  // Own the file first, so it is closed on every path below.
  const common::UniqueFd file(std::holds_alternative<FileBody>(response.body) ? std::get<FileBody>(response.body).fd : -1);

  beast_http::response<beast_http::empty_body> head;
  head.version(framing.version);
  head.result(response.status);
  // insert keeps duplicate names, such as several Set-Cookie lines.
  for (const auto& [name, value] : response.headers) head.insert(name, value);

  const bool body_allowed = status_allows_body(response.status);
  const std::optional<std::uint64_t> length = known_length(response);
  bool keep_alive = framing.keep_alive;
  bool chunked = false;
  // A HEAD request gets the same Content-Length its body would have had, even though no body
  // follows.
  if (body_allowed && length) {
    head.set(beast_http::field::content_length, std::to_string(*length));
  } else if (body_allowed && framing.version >= 11) {
    head.set(beast_http::field::transfer_encoding, "chunked");
    chunked = true;
  } else if (body_allowed) {
    keep_alive = false;  // HTTP/1.0 without a length: the end of the body is the end of the connection
  }
  if (!keep_alive) {
    head.set(beast_http::field::connection, "close");
  } else if (framing.version < 11) {
    head.set(beast_http::field::connection, "keep-alive");
  }

  beast_http::response_serializer<beast_http::empty_body> serializer(head);
  boost::system::error_code ec;
  beast_http::write_header(io, serializer, ec);
  if (ec) return false;
  // With no body to send, whether the connection stays open depends only on the framing.
  if (framing.head_request || !body_allowed) return keep_alive;

  struct Sender {
    SocketIo& io;
    bool chunked;
    bool operator()(const std::string& body) const { return send_all(io, asio::buffer(body)); }
    bool operator()(const FileBody& body) const { return send_file(io, body); }
    bool operator()(const StreamBody& body) const { return send_stream(io, body, chunked); }
  };
  // Even a body sent in full leaves the connection closing when the framing required it.
  return std::visit(Sender{io, chunked}, response.body) && keep_alive;
}

}  // namespace http
