// The embedded HTTP/1.1 server shared by both servers: one accept thread, one thread per
// connection, and at most `max_requests` requests handled at once (a request arriving when all
// permits are taken is answered 503 {"error":"busy"} at once, never queued). Clients at
// 127.0.0.1 (the kiosk itself) have connection places and request permits of their own, and no
// other address may hold more than `max_connections_per_address` connections, so that no crowd
// of other clients can lock the kiosk out of its own server. Starting a server makes the process
// ignore SIGPIPE: a peer that closes while we send is a closed peer, not the end of the process.
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "http/message.hpp"

namespace http {

struct ServerOptions {
  std::size_t max_requests = 64;
  std::size_t max_connections = 256;                    // connections beyond this are closed at once
  // Extra places kept for clients at 127.0.0.1 (the kiosk itself), so that a room full of phones
  // holding idle connections cannot lock the kiosk out of its own server.
  std::size_t local_reserve = 16;
  // Request permits only clients at 127.0.0.1 may take once the shared ones are gone.
  std::size_t local_request_reserve = 16;
  // Connections one address other than 127.0.0.1 may hold at once; more are closed at once.
  std::size_t max_connections_per_address = 16;
  // Once this many connections are open, responses close their connection instead of keeping
  // it alive, so clients that poll now and then (phones) give their places back between polls.
  std::size_t crowded_connections = 192;
  std::chrono::milliseconds header_timeout{10'000};     // whole request header must arrive in this time
  std::chrono::milliseconds idle_timeout{30'000};       // keep-alive connection with no new request
  // Whole request body, once the handler reads it: short, since a request permit is held meanwhile.
  std::chrono::milliseconds body_timeout{3'000};
  std::chrono::milliseconds send_timeout{30'000};       // peer that takes no response bytes for this long
};

class Server {
 public:
  // Binds address:port (port 0 lets the system choose). Does not accept until start().
  static std::expected<std::shared_ptr<Server>, std::string> bind(const std::string& address,
                                                                  std::uint16_t port,
                                                                  ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  // Starts the accept thread; every request is handed to handler on its connection's thread.
  void start(Handler handler);
  // Stops accepting, closes open connections and joins every thread (used by tests; the kiosk
  // never stops its servers). Waits for running handlers to return; never call it from one.
  void stop();

  struct Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The 503 answer given when no request permit is free.
Response busy_response();

}  // namespace http
