// The request head and body as the server frame reads them from a connection, in pieces of
// varying size, then the Host and Origin checks over what was read.
#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/asio/buffer.hpp>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "http/origins.hpp"
#include "http/request_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte sets the piece size, as the network splits a request anywhere.
  const std::size_t piece = 1 + data[0] % 64;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  http::RequestParser parser;
  parser.body_limit(64 * 1024);
  boost::beast::error_code ec;
  std::string pending;
  while (!parser.is_done()) {
    const std::size_t take = std::min(piece, input.size());
    pending.append(input.substr(0, take));
    input.remove_prefix(take);
    const std::size_t used = parser.put(boost::asio::buffer(pending), ec);
    pending.erase(0, used);
    if (ec == boost::beast::http::error::need_more) {
      ec = {};
      if (take == 0) break;
      continue;
    }
    if (ec) break;
    if (take == 0 && used == 0) break;
  }
  if (!parser.is_header_done()) return 0;

  const http::ParsedRequest& request = parser.parsed();
  for (const auto& [name, value] : request.headers) {
    (void)http::is_loopback_host(value);
    (void)http::is_address_or_localhost(value);
    (void)http::is_allowed_local_origin(value);
  }
  (void)http::first_header(request.headers, "host");
  (void)http::last_header(request.headers, "origin");
  return 0;
}
