// A guest queue server for tests, and requests handed straight to its dispatcher as if they came
// from any client address (a real socket can only come from this machine).
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "http/server.hpp"
#include "queue_server/queue_server.hpp"

namespace guest_test {

// Listens on address with a port chosen by the system; stopped when the last owner lets go.
inline std::shared_ptr<queue_server::QueueServer> start_guest_server(queue_server::QueueServerConfig config = {},
                                                                     const std::string& address = "127.0.0.1") {
  auto listener = http::Server::bind(address, 0);
  if (!listener) throw std::runtime_error("guest server: " + listener.error());
  return queue_server::QueueServer::start(std::move(*listener), std::move(config));
}

struct Answer {
  unsigned status = 0;
  std::vector<http::Header> headers;
  std::string body;

  std::optional<std::string_view> header(std::string_view name) const { return http::last_header(headers, name); }
};

inline Answer call(queue_server::QueueServer& server, std::string method, std::string target, std::string body = "",
                   std::vector<http::Header> headers = {}, std::string client = "127.0.0.1") {
  http::Request request{.method = std::move(method),
                        .target = std::move(target),
                        .headers = std::move(headers),
                        .remote_address = std::move(client)};
  request.read_body = [&body](std::size_t limit) -> std::expected<std::string, std::string> {
    if (body.size() > limit) return std::unexpected("request body too large");
    return body;
  };
  http::Response response = server.handle(request);
  return {.status = response.status,
          .headers = std::move(response.headers),
          .body = std::get<std::string>(std::move(response.body))};
}

// A guest's POST with a page token, from a phone on the network.
inline Answer guest_post(queue_server::QueueServer& server, std::string target, std::string body,
                         const std::string& token, std::string client = "192.168.1.20") {
  return call(server, "POST", std::move(target), std::move(body), {{"X-JL-Token", token}}, std::move(client));
}

}  // namespace guest_test
