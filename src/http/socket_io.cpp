/*
 * Implements the stop event, the poll-based wait and the graceful close behind SocketIo. raise()
 * sets the flag and writes to the eventfd, and that write wakes every thread polling in
 * wait_ready. close_gracefully drains the socket through SocketIo's own read_some, so it also ends
 * at once on stop or when its linger deadline passes.
 */
#include "http/socket_io.hpp"

#include <sys/eventfd.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

namespace http {

std::expected<common::UniqueFd, std::string> make_stop_event() {
  common::UniqueFd event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!event) return std::unexpected(std::string("eventfd: ") + std::strerror(errno));
  return event;
}

void StopSignal::raise() {
  // The flag is set before the write, so a thread woken by the event, or one checking raised() at
  // the top of its loop, already sees it.
  raised_.store(true);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(event_.get(), &one, sizeof one);
}

boost::system::error_code wait_ready(int fd, short events, const StopSignal& stop, Clock::time_point deadline) {
  std::array<pollfd, 2> fds{pollfd{fd, events, 0}, pollfd{stop.fd(), POLLIN, 0}};
  for (;;) {
    if (stop.raised()) return boost::asio::error::operation_aborted;
    int wait_ms = -1;
    if (deadline != Clock::time_point::max()) {
      // Rounded up: with 0.4 ms left the poll waits 1 ms, instead of truncating to 0 and reporting
      // timed_out before the deadline has passed.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return boost::asio::error::timed_out;
      wait_ms = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
    }
    const int ready = ::poll(fds.data(), fds.size(), wait_ms);
    // EINTR, and a poll that returns 0 at its deadline, go round the loop again, where the
    // deadline check then returns timed_out.
    if (ready < 0 && errno != EINTR) return {errno, boost::system::system_category()};
    // The stop event is checked before the socket, so when both are ready at once the wait reports
    // operation_aborted.
    if (ready > 0 && fds[1].revents != 0) return boost::asio::error::operation_aborted;
    if (ready > 0 && fds[0].revents != 0) return {};
  }
}

void SocketIo::close_gracefully() {
  constexpr auto linger = std::chrono::milliseconds(500);
  // Caps the bytes read and thrown away, so a peer that keeps sending cannot hold the thread for
  // long.
  constexpr std::size_t max_discarded = 256 * 1024;
  boost::system::error_code ec;
  socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ec);
  set_read_deadline(Clock::now() + linger);
  std::array<char, 4096> sink;
  std::size_t discarded = 0;
  while (!ec && discarded < max_discarded) discarded += read_some(boost::asio::buffer(sink), ec);
  socket_.close(ec);
}

}  // namespace http
