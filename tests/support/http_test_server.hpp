// Loopback HTTP servers for tests: the project's own server with a test's handler (an upstream
// for client tests, or a scripted peer), and a gate that holds handlers until a test opens it.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "http/message.hpp"
#include "http/server.hpp"

namespace test_support {

// An http::Server on 127.0.0.1 (port chosen by the system), stopped when destroyed.
class TestServer {
 public:
  // Throws std::runtime_error when the server cannot be bound.
  explicit TestServer(http::Handler handler, http::ServerOptions options = {});
  ~TestServer() { server_->stop(); }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::uint16_t port() const { return server_->port(); }
  // "http://127.0.0.1:<port>" followed by target.
  std::string url(std::string_view target) const;
  http::Server& server() { return *server_; }

 private:
  std::shared_ptr<http::Server> server_;
};

// Handlers wait at the gate until the test opens it. Waits end after a time limit anyway, so a
// failing test cannot leave a server unable to stop.
class Gate {
 public:
  // Returns false when the gate was still closed at the time limit.
  bool wait(std::chrono::milliseconds limit = std::chrono::seconds(20));
  void open();
  // Waits until count handlers are waiting at the gate; false at the time limit.
  bool await_waiters(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;         // guarded by mutex_
  std::size_t waiting_ = 0;   // guarded by mutex_
};

}  // namespace test_support
