/*
 * Runs a TCP server. One accept thread waits on the listener and on the stop signal, and each
 * admitted connection gets its own thread that runs serve_connection with the shared request
 * permits. Server::Impl holds all shared state: the options, the permits, the stop signal, the
 * handler set by start, and a mutex-guarded list of connections. Finished entries are pruned from
 * that list on each admit. bind must succeed first, and start may run only once. stop raises the
 * signal, joins the accept thread and then every connection thread, and only then closes the
 * listener.
 */
#include "http/server.hpp"

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <exception>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "common/log.hpp"
#include "http/connection.hpp"
#include "http/socket_io.hpp"
#include "common/thread.hpp"

namespace http {
namespace {

using boost::asio::ip::tcp;

// Handlers build JSON and talk to TLS peers; a megabyte is ample and keeps hundreds of
// connection threads cheap in address space.
constexpr std::size_t connection_stack_size = 1024 * 1024;

// Kept in a std::list, so the reference captured by the connection thread stays valid while other
// entries are added or erased.
struct Connection {
  boost::asio::ip::address address;
  // Set by the connection thread as its very last step, after it has decremented open_connections.
  std::atomic<bool> finished{false};
  std::optional<common::Thread> thread;
};

// The client's address; IPv4 clients of an IPv6 listener as plain IPv4.
boost::asio::ip::address client_address(boost::asio::ip::address address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

}  // namespace

struct Server::Impl {
  Impl(ServerOptions options, common::UniqueFd stop_event)
      : options(options), stop(std::move(stop_event)) {}

  void accept_loop();
  void admit(tcp::socket socket);

  const ServerOptions options;
  boost::asio::io_context io;  // only gives sockets their executor; never run
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  const std::shared_ptr<common::TrySemaphore> permits = common::TrySemaphore::create(options.max_requests);
  const std::shared_ptr<common::TrySemaphore> local_permits =
      common::TrySemaphore::create(options.local_request_reserve);
  StopSignal stop;
  Handler handler;

  std::mutex lifecycle_mutex;  // serialises start() and stop()
  std::thread accept_thread;   // guarded by lifecycle_mutex

  std::mutex connections_mutex;
  std::list<Connection> connections;  // guarded by connections_mutex
  std::atomic<std::size_t> open_connections{0};  // connections whose thread has not finished
};

void Server::Impl::accept_loop() {
  for (;;) {
    // Blocks until the listener is readable or stop is raised; a raised stop returns
    // operation_aborted and ends the thread.
    const auto ready = wait_ready(acceptor.native_handle(), POLLIN, stop, Clock::time_point::max());
    if (ready == boost::asio::error::operation_aborted) return;
    boost::system::error_code ec;
    tcp::socket socket(io);
    // The listener is non-blocking, so a connection that vanished between the wait and accept
    // yields would_block or connection_aborted, and the loop simply waits again.
    acceptor.accept(socket, ec);
    if (!ec) {
      admit(std::move(socket));
    } else if (ec != boost::asio::error::would_block && ec != boost::asio::error::try_again &&
               ec != boost::asio::error::connection_aborted) {
      // Out of descriptors or memory: back off instead of spinning on the ready listener.
      common::log_line("accept failed: " + ec.message());
      // A descriptor of -1 waits on nothing but the stop signal and the 200 ms deadline.
      wait_ready(-1, 0, stop, Clock::now() + std::chrono::milliseconds(200));
    }
  }
}

void Server::Impl::admit(tcp::socket socket) {
  // Recorded before locking and handed to serve_connection as the accept time.
  const Clock::time_point accepted = Clock::now();
  std::lock_guard lock(connections_mutex);
  std::erase_if(connections, [](const Connection& c) { return c.finished.load(); });  // joins them
  boost::system::error_code ec;
  const boost::asio::ip::address address = client_address(socket.remote_endpoint(ec).address());
  // A peer that is already gone has no endpoint; returning drops the socket.
  if (ec) return;
  const bool local_client = address == boost::asio::ip::make_address_v4("127.0.0.1");
  const std::size_t cap = options.max_connections + (local_client ? options.local_reserve : 0);
  if (connections.size() >= cap) return;  // closes the socket
  // Only non-local clients are limited per address, and finished entries have already been pruned
  // from the count above.
  if (!local_client && std::cmp_greater_equal(std::ranges::count(connections, address, &Connection::address),
                                              options.max_connections_per_address)) {
    return;
  }
  // Children (ffmpeg, ffprobe) must not inherit connections.
  ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
  Connection& connection = connections.emplace_back();
  connection.address = address;
  // Counted before the thread starts, so the thread's own decrement always comes after it; the
  // catch below undoes the count if no thread was started.
  open_connections.fetch_add(1);
  try {
    connection.thread.emplace(
        [this, &connection, accepted, socket = std::move(socket)]() mutable {
          serve_connection(std::move(socket), accepted,
                           ConnectionContext{handler, *permits, *local_permits, options, stop, open_connections});
          // Decremented before finished is set, so an entry that is pruned has always been
          // uncounted already.
          open_connections.fetch_sub(1);
          connection.finished.store(true);
        },
        connection_stack_size);
  } catch (const std::exception& error) {
    open_connections.fetch_sub(1);
    // The lock is still held and the failed entry was appended last, so pop_back removes exactly
    // that entry.
    connections.pop_back();
    common::log_line(std::string("cannot serve a connection: ") + error.what());
  }
}

std::expected<std::shared_ptr<Server>, std::string> Server::bind(const std::string& address, std::uint16_t port,
                                                                 ServerOptions options) {
  // The stop event is created before the listener, so accept_loop always has it to wait on.
  auto stop_event = make_stop_event();
  if (!stop_event) return std::unexpected(stop_event.error());
  auto impl = std::make_unique<Impl>(options, std::move(*stop_event));
  const std::string where = address + ":" + std::to_string(port);
  boost::system::error_code ec;
  const tcp::endpoint endpoint(boost::asio::ip::make_address(address, ec), port);
  if (ec) return std::unexpected("bad listen address " + where + ": " + ec.message());
  tcp::acceptor& acceptor = impl->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  // The listener also gets CLOEXEC, by the same rule as accepted sockets.
  if (!ec && ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC) != 0) ec.assign(errno, boost::system::system_category());
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(tcp::acceptor::max_listen_connections, ec);
  // Non-blocking, so that accept after a readiness wait never stalls the accept thread.
  if (!ec) acceptor.non_blocking(true, ec);
  // Read back, so that a requested port 0 reports the port the system chose.
  if (!ec) impl->port = acceptor.local_endpoint(ec).port();
  if (ec) return std::unexpected("cannot listen on " + where + ": " + ec.message());
  return std::shared_ptr<Server>(new Server(std::move(impl)));
}

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Threads point into Impl, so they are all stopped and joined before Impl is freed.
Server::~Server() { stop(); }

std::uint16_t Server::port() const { return impl_->port; }

void Server::start(Handler handler) {
  // A peer that resets a connection while sendfile() writes to it raises SIGPIPE (sendfile takes
  // no MSG_NOSIGNAL); the write then fails with EPIPE like any closed connection.
  static std::once_flag ignore_sigpipe;
  std::call_once(ignore_sigpipe, [] { ::signal(SIGPIPE, SIG_IGN); });
  std::lock_guard lock(impl_->lifecycle_mutex);
  // A Server cannot be restarted: a stop before start also makes start throw.
  if (impl_->handler || impl_->stop.raised()) throw std::logic_error("http::Server::start called twice or after stop");
  impl_->handler = std::move(handler);
  // The raw pointer stays valid because stop, which the destructor also runs, joins this thread
  // first.
  impl_->accept_thread = std::thread([impl = impl_.get()] {
    try {
      impl->accept_loop();
    } catch (const std::exception& error) {
      common::log_line(std::string("accept thread ended by an error: ") + error.what());
    }
  });
}

void Server::stop() {
  std::lock_guard lock(impl_->lifecycle_mutex);
  impl_->stop.raise();
  // Joined before the list is taken, so no admit can add a connection afterwards.
  if (impl_->accept_thread.joinable()) impl_->accept_thread.join();
  // The list is moved out under the lock and joined after the lock is released, so no thread waits
  // on connections_mutex during the joins.
  std::list<Connection> ending;
  {
    std::lock_guard connections_lock(impl_->connections_mutex);
    ending.swap(impl_->connections);
  }
  ending.clear();  // joins every connection thread; each one sees the stop signal and closes
  boost::system::error_code ec;
  // Closed last, once no thread can use the listener any more.
  impl_->acceptor.close(ec);
}

}  // namespace http
