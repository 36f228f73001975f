#include "http/connection.hpp"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <exception>
#include <optional>
#include <string>

#include "common/log.hpp"
#include "http/request_parser.hpp"
#include "http/response_writer.hpp"

namespace http {
namespace {

namespace beast_http = boost::beast::http;

// The kiosk's own address: its requests may take the reserved permits.
constexpr std::string_view kiosk_address = "127.0.0.1";

// Bytes buffered per connection: a whole request header (8 KiB at most) plus the next read.
constexpr std::size_t read_buffer_limit = 16 * 1024;

Response json_error(unsigned status, std::string body) {
  return Response{.status = status, .headers = {{"Content-Type", "application/json"}}, .body = std::move(body)};
}

std::string peer_address(const boost::asio::ip::tcp::socket& socket) {
  boost::system::error_code ec;
  auto address = socket.remote_endpoint(ec).address();
  if (ec) return {};
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

// The request target without its query, which may carry credentials and is never logged.
std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

std::expected<std::string, std::string> read_body(SocketIo& io, boost::beast::flat_buffer& buffer, RequestParser& parser,
                                                  std::size_t limit, std::chrono::milliseconds timeout) {
  const auto declared = parser.content_length();
  if (declared && *declared > limit) return std::unexpected("request body too large");
  if (!parser.is_done()) {
    parser.body_limit(limit);
    io.set_read_deadline(Clock::now() + timeout);
    boost::system::error_code ec;
    beast_http::read(io, buffer, parser, ec);
    if (ec == beast_http::error::body_limit) return std::unexpected("request body too large");
    if (ec) return std::unexpected(ec.message());
  }
  return std::move(parser.parsed().body);
}

// A shared permit, or for the kiosk one of its own once those are gone.
std::optional<common::TryPermit> take_permit(const ConnectionContext& context, std::string_view client) {
  if (auto shared = context.permits.try_acquire()) return shared;
  if (client == kiosk_address) return context.local_permits.try_acquire();
  return std::nullopt;
}

Response run_handler(const Handler& handler, Request& request) {
  try {
    return handler(request);
  } catch (const std::exception& error) {
    common::log_line("request " + request.method + " " + std::string(path_of(request.target)) +
                     " failed: " + error.what());
  } catch (...) {
    common::log_line("request " + request.method + " " + std::string(path_of(request.target)) +
                     " failed with an unknown exception");
  }
  return json_error(500, R"({"error":"internal error"})");
}

void serve(boost::asio::ip::tcp::socket& socket, Clock::time_point accepted, const ConnectionContext& context) {
  const ServerOptions& options = context.options;
  boost::system::error_code ec;
  socket.non_blocking(true, ec);
  if (ec) return;
  // Responses are small and often written as a head and a body: send them at once rather than
  // waiting for the client's delayed acknowledgement.
  socket.set_option(boost::asio::ip::tcp::no_delay(true), ec);
  const std::string remote_address = peer_address(socket);
  SocketIo io(socket, context.stop, options.send_timeout);
  boost::beast::flat_buffer buffer(read_buffer_limit);

  for (bool first = true;; first = false) {
    // The first request must arrive whole within the header time-out after accepting; on a kept
    // connection the next request may take the idle time-out to begin and then the header
    // time-out to arrive whole.
    const Clock::time_point wait_deadline =
        first ? accepted + options.header_timeout : Clock::now() + options.idle_timeout;
    if (buffer.size() == 0 && io.wait_readable(wait_deadline)) break;
    io.set_read_deadline(first ? wait_deadline : Clock::now() + options.header_timeout);

    RequestParser parser;
    beast_http::read_header(io, buffer, parser, ec);
    if (ec) break;

    ParsedRequest& parsed = parser.parsed();
    ResponseFraming framing{
        .version = parsed.version, .head_request = parsed.head_request, .keep_alive = parser.keep_alive()};
    // Held until the response has been sent whole; returned before the connection closes.
    const std::optional<common::TryPermit> permit = take_permit(context, remote_address);
    Response response;
    if (permit) {
      Request request{.method = std::move(parsed.method),
                      .target = std::move(parsed.target),
                      .headers = std::move(parsed.headers),
                      .remote_address = remote_address};
      request.read_body = [&](std::size_t limit) {
        return read_body(io, buffer, parser, limit, options.body_timeout);
      };
      response = run_handler(context.handler, request);
    } else {
      response = busy_response();
    }
    // A body left unread (or read only in part) would be taken for the next request.
    const bool crowded = context.open_connections.load() >= options.crowded_connections;
    framing.keep_alive = framing.keep_alive && parser.is_done() && !io.stopping() && !crowded;
    if (!send_response(io, std::move(response), framing)) break;
  }
  io.close_gracefully();
}

}  // namespace

Response busy_response() { return json_error(503, R"({"error":"busy"})"); }

void serve_connection(boost::asio::ip::tcp::socket socket, Clock::time_point accepted,
                      const ConnectionContext& context) noexcept {
  try {
    serve(socket, accepted, context);
  } catch (const std::exception& error) {
    common::log_line(std::string("connection ended by an error: ") + error.what());
  } catch (...) {
    common::log_line("connection ended by an unknown exception");
  }
}

}  // namespace http
