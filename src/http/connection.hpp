// Serves one accepted connection on the calling thread: reads requests one at a time, takes a
// request permit for each, runs the handler and sends its response, until the peer closes, a
// time-out passes, the response ends the connection or the server stops.
#pragma once
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <memory>

#include "common/try_semaphore.hpp"
#include "http/server.hpp"
#include "http/socket_io.hpp"

namespace http {

struct ConnectionContext {
  const Handler& handler;
  common::TrySemaphore& permits;
  common::TrySemaphore& local_permits;  // taken by 127.0.0.1 once permits are gone
  const ServerOptions& options;
  const StopSignal& stop;
  const std::atomic<std::size_t>& open_connections;
};

// Never throws: failures end the connection and are logged.
void serve_connection(boost::asio::ip::tcp::socket socket, Clock::time_point accepted, const ConnectionContext& context) noexcept;

}  // namespace http
