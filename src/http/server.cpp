#include "http/server.hpp"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <exception>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "common/log.hpp"
#include "http/connection.hpp"
#include "http/socket_io.hpp"
#include "http/thread.hpp"

namespace http {
namespace {

using boost::asio::ip::tcp;

// Handlers build JSON and talk to TLS peers; a megabyte is ample and keeps hundreds of
// connection threads cheap in address space.
constexpr std::size_t connection_stack_size = 1024 * 1024;

struct Connection {
  std::atomic<bool> finished{false};
  std::optional<Thread> thread;
};

}  // namespace

struct Server::Impl {
  Impl(ServerOptions options, UniqueFd stop_event)
      : options(options), stop(std::move(stop_event)) {}

  void accept_loop();
  void admit(tcp::socket socket);

  const ServerOptions options;
  boost::asio::io_context io;  // only gives sockets their executor; never run
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  const std::shared_ptr<common::TrySemaphore> permits = common::TrySemaphore::create(options.max_requests);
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
    const auto ready = wait_ready(acceptor.native_handle(), POLLIN, stop, Clock::time_point::max());
    if (ready == boost::asio::error::operation_aborted) return;
    boost::system::error_code ec;
    tcp::socket socket(io);
    acceptor.accept(socket, ec);
    if (!ec) {
      admit(std::move(socket));
    } else if (ec != boost::asio::error::would_block && ec != boost::asio::error::try_again &&
               ec != boost::asio::error::connection_aborted) {
      // Out of descriptors or memory: back off instead of spinning on the ready listener.
      common::log_line("accept failed: " + ec.message());
      wait_ready(-1, 0, stop, Clock::now() + std::chrono::milliseconds(200));
    }
  }
}

void Server::Impl::admit(tcp::socket socket) {
  const Clock::time_point accepted = Clock::now();
  std::lock_guard lock(connections_mutex);
  std::erase_if(connections, [](const Connection& c) { return c.finished.load(); });  // joins them
  boost::system::error_code ec;
  const bool local_client = socket.remote_endpoint(ec).address() == boost::asio::ip::make_address_v4("127.0.0.1");
  const std::size_t cap = options.max_connections + (!ec && local_client ? options.local_reserve : 0);
  if (connections.size() >= cap) return;  // closes the socket
  Connection& connection = connections.emplace_back();
  open_connections.fetch_add(1);
  try {
    connection.thread.emplace(
        [this, &connection, accepted, socket = std::move(socket)]() mutable {
          serve_connection(std::move(socket), accepted,
                           ConnectionContext{handler, *permits, options, stop, open_connections});
          open_connections.fetch_sub(1);
          connection.finished.store(true);
        },
        connection_stack_size);
  } catch (const std::exception& error) {
    open_connections.fetch_sub(1);
    connections.pop_back();
    common::log_line(std::string("cannot serve a connection: ") + error.what());
  }
}

std::expected<std::shared_ptr<Server>, std::string> Server::bind(const std::string& address, std::uint16_t port,
                                                                 ServerOptions options) {
  auto stop_event = make_stop_event();
  if (!stop_event) return std::unexpected(stop_event.error());
  auto impl = std::make_unique<Impl>(options, std::move(*stop_event));
  const std::string where = address + ":" + std::to_string(port);
  boost::system::error_code ec;
  const tcp::endpoint endpoint(boost::asio::ip::make_address(address, ec), port);
  if (ec) return std::unexpected("bad listen address " + where + ": " + ec.message());
  tcp::acceptor& acceptor = impl->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(tcp::acceptor::max_listen_connections, ec);
  if (!ec) acceptor.non_blocking(true, ec);
  if (!ec) impl->port = acceptor.local_endpoint(ec).port();
  if (ec) return std::unexpected("cannot listen on " + where + ": " + ec.message());
  return std::shared_ptr<Server>(new Server(std::move(impl)));
}

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() { stop(); }

std::uint16_t Server::port() const { return impl_->port; }

void Server::start(Handler handler) {
  std::lock_guard lock(impl_->lifecycle_mutex);
  if (impl_->handler || impl_->stop.raised()) throw std::logic_error("http::Server::start called twice or after stop");
  impl_->handler = std::move(handler);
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
  if (impl_->accept_thread.joinable()) impl_->accept_thread.join();
  std::list<Connection> ending;
  {
    std::lock_guard connections_lock(impl_->connections_mutex);
    ending.swap(impl_->connections);
  }
  ending.clear();  // joins every connection thread; each one sees the stop signal and closes
  boost::system::error_code ec;
  impl_->acceptor.close(ec);
}

}  // namespace http
