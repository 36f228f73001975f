// Synchronous socket I/O with time limits and a stop signal: the socket is non-blocking and every
// wait is a poll() on the socket and the server's stop event, so no read or write can hold a
// connection thread past its deadline or past stop().
#pragma once
#include <poll.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <utility>

#include "common/unique_fd.hpp"

namespace http {

using Clock = std::chrono::steady_clock;

// Raised once by stop(); stays raised. Pollable through its eventfd (see make_stop_event).
class StopSignal {
 public:
  explicit StopSignal(common::UniqueFd event) : event_(std::move(event)) {}
  void raise();
  bool raised() const { return raised_.load(); }
  int fd() const { return event_.get(); }

 private:
  common::UniqueFd event_;
  std::atomic<bool> raised_{false};
};

std::expected<common::UniqueFd, std::string> make_stop_event();

// Waits until fd reports events (or an error or hang-up), the deadline passes (timed_out) or the
// stop signal is raised (operation_aborted). A negative fd waits only for the deadline or stop.
boost::system::error_code wait_ready(int fd, short events, const StopSignal& stop, Clock::time_point deadline);

// Models Beast's SyncReadStream and SyncWriteStream over a connected socket.
class SocketIo {
 public:
  SocketIo(boost::asio::ip::tcp::socket& socket, const StopSignal& stop, std::chrono::milliseconds send_timeout)
      : socket_(socket), stop_(stop), send_timeout_(send_timeout) {}

  // Reads fail with timed_out once this point has passed.
  void set_read_deadline(Clock::time_point deadline) { read_deadline_ = deadline; }
  boost::system::error_code wait_readable(Clock::time_point deadline) const {
    return wait_ready(fd(), POLLIN, stop_, deadline);
  }
  // Writes fail with timed_out when the peer takes no bytes for the send time-out.
  boost::system::error_code wait_writable() const {
    return wait_ready(fd(), POLLOUT, stop_, Clock::now() + send_timeout_);
  }
  bool stopping() const { return stop_.raised(); }
  int fd() const { return socket_.native_handle(); }

  template <typename MutableBuffers>
  std::size_t read_some(const MutableBuffers& buffers, boost::system::error_code& ec) {
    return transfer(ec, [&] { return socket_.read_some(buffers, ec); }, [&] { return wait_readable(read_deadline_); });
  }
  template <typename ConstBuffers>
  std::size_t write_some(const ConstBuffers& buffers, boost::system::error_code& ec) {
    return transfer(ec, [&] { return socket_.write_some(buffers, ec); }, [&] { return wait_writable(); });
  }
  // Throwing forms, required by the stream concepts.
  template <typename MutableBuffers>
  std::size_t read_some(const MutableBuffers& buffers) {
    return or_throw([&](boost::system::error_code& ec) { return read_some(buffers, ec); });
  }
  template <typename ConstBuffers>
  std::size_t write_some(const ConstBuffers& buffers) {
    return or_throw([&](boost::system::error_code& ec) { return write_some(buffers, ec); });
  }

  // Ends the connection politely: sends FIN, then discards what the peer still sends (a request
  // body nobody read) for a short while, so closing does not reset the connection before the
  // peer has read our last response.
  void close_gracefully();

 private:
  template <typename Attempt, typename Wait>
  std::size_t transfer(boost::system::error_code& ec, Attempt attempt, Wait wait) {
    for (;;) {
      if (stopping()) {
        ec = boost::asio::error::operation_aborted;
        return 0;
      }
      const std::size_t done = attempt();
      if (ec != boost::asio::error::would_block && ec != boost::asio::error::try_again) return done;
      ec = wait();
      if (ec) return 0;
    }
  }
  template <typename Call>
  static std::size_t or_throw(Call call) {
    boost::system::error_code ec;
    const std::size_t done = call(ec);
    if (ec) throw boost::system::system_error(ec);
    return done;
  }

  boost::asio::ip::tcp::socket& socket_;
  const StopSignal& stop_;
  std::chrono::milliseconds send_timeout_;
  Clock::time_point read_deadline_ = Clock::time_point::max();
};

}  // namespace http
