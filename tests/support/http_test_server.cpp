/*
 * Wraps http::Server on a system-chosen loopback port for tests and implements Gate, where handler
 * threads and the test thread share one mutex and condition variable.
 */
#include "support/http_test_server.hpp"

#include <stdexcept>
#include <utility>

namespace test_support {

TestServer::TestServer(http::Handler handler, http::ServerOptions options) {
  // Port 0 asks the system for a free port; port() then reports it.
  auto bound = http::Server::bind("127.0.0.1", 0, options);
  if (!bound) throw std::runtime_error("test server: " + bound.error());
  server_ = std::move(*bound);
  server_->start(std::move(handler));
}

std::string TestServer::url(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(port()) + std::string(target);
}

bool Gate::wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  ++waiting_;
  // Arrival is announced on the same condition variable, which wakes await_waiters.
  changed_.notify_all();
  const bool opened = changed_.wait_for(lock, limit, [this] { return open_; });
  --waiting_;
  return opened;
}

void Gate::open() {
  std::lock_guard lock(mutex_);
  open_ = true;
  changed_.notify_all();
}

bool Gate::await_waiters(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return waiting_ >= count; });
}

}  // namespace test_support
