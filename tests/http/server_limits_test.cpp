// How the server protects itself: the request limiter, time-outs against slow and idle clients,
// the connection cap, and stopping with connections still open.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/http_test_client.hpp"
#include "support/fixture_library.hpp"
#include "support/http_test_server.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::Gate;
using test_support::RawConnection;
using test_support::raw_exchange;
using test_support::TestServer;

using Clock = std::chrono::steady_clock;

// A minimal HTTP/1.1 request with a Host header and no Connection header, so the server is free to
// keep the connection open after answering.
const char* const plain_get = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";

http::Response ok() { return http::Response{.body = "ok"}; }

TEST(HttpServerLimits, Answers503WhenAllRequestPermitsAreTakenWithoutTouchingOtherServers) {
  // Requests for /hold block in gate.wait() inside the handler, so each one keeps its request
  // permit until gate.open().
  Gate gate;
  TestServer busy([&](http::Request& request) {
    if (request.target == "/hold") gate.wait();
    return ok();
  });
  TestServer other([](http::Request&) { return ok(); });

  // Guests from four addresses, sixteen connections each (the most one address may hold).
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 64; ++i) {
    held.push_back(std::make_unique<RawConnection>(busy.port(), "127.0.0." + std::to_string(2 + i / 16)));
    ASSERT_TRUE(held.back()->send("GET /hold HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"));
  }
  // The probe below would race with requests still in flight if the test did not first wait until
  // all 64 handlers are blocked.
  ASSERT_TRUE(gate.await_waiters(64));

  const auto refused = raw_exchange(busy.port(), plain_get, "127.0.0.9");
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ(refused->status, 503u);
  EXPECT_EQ(refused->header("Content-Type"), "application/json");
  EXPECT_EQ(refused->body, R"({"error":"busy"})");
  // Pins the exact byte count of the JSON body, sixteen bytes.
  EXPECT_EQ(refused->body.size(), 16u);
  // The kiosk's own requests have permits of their own.
  const auto kiosk = raw_exchange(busy.port(), plain_get, "127.0.0.1");
  ASSERT_TRUE(kiosk) << kiosk.error();
  EXPECT_EQ(kiosk->status, 200u);

  // A second server answers while the first is saturated, so the permits belong to one server and
  // are not shared across the process.
  const auto elsewhere = raw_exchange(other.port(), plain_get);
  ASSERT_TRUE(elsewhere) << elsewhere.error();
  EXPECT_EQ(elsewhere->status, 200u);

  gate.open();
  // Each held request was sent with Connection: close, so after its 200 the peer closes the
  // socket.
  for (auto& connection : held) {
    const auto reply = connection->read_response();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status, 200u);
    // The permit is returned before the connection closes.
    EXPECT_TRUE(connection->closed_by_peer());
  }
  // Once the permits are back, a guest request is served again.
  const auto again = raw_exchange(busy.port(), plain_get);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->status, 200u);
}

TEST(HttpServerLimits, ClosesAConnectionWhoseHeaderDripsInPastTheHeaderTimeOut) {
  // The header never reaches its closing blank line, so the only way out is the server's 300 ms
  // header time-out.
  TestServer server([](http::Request&) { return ok(); }, http::ServerOptions{.header_timeout = 300ms});
  RawConnection connection(server.port());
  const std::string endless_header = "GET / HTTP/1.1\r\nX-Slow: " + std::string(4000, 'a');
  const auto start = Clock::now();
  bool closed = false;
  for (char byte : endless_header) {
    // Each byte waits up to 50 ms for a close, so 4000 bytes could take about 200 s. This guard
    // fails the test after 3 s instead of hanging.
    if (Clock::now() - start > 3s) break;
    if (!connection.send(std::string_view(&byte, 1)) || connection.closed_by_peer(50ms)) {
      closed = true;
      break;
    }
  }
  const auto elapsed = Clock::now() - start;
  EXPECT_TRUE(closed);
  // At least 250 ms shows the close came from the time-out and not at once; the 50 ms margin below
  // 300 ms allows for timer granularity.
  EXPECT_GE(elapsed, 250ms);
  EXPECT_LT(elapsed, 3s);
}

TEST(HttpServerLimits, ClosesAKeptConnectionAfterTheIdleTimeOut) {
  TestServer server([](http::Request&) { return ok(); }, http::ServerOptions{.idle_timeout = 300ms});
  RawConnection connection(server.port());
  ASSERT_TRUE(connection.send(plain_get));
  ASSERT_TRUE(connection.read_response());
  // Timing starts after the response, so the idle time-out is measured from the end of the last
  // exchange.
  const auto start = Clock::now();
  EXPECT_TRUE(connection.closed_by_peer(5s));
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, 250ms);
  EXPECT_LT(elapsed, 3s);
}

TEST(HttpServerLimits, ClosesConnectionsBeyondTheCapAtOnce) {
  // Cap of 2 with no reserve: the third connection, from the same loopback address, has no place
  // left.
  TestServer server([](http::Request&) { return ok(); }, http::ServerOptions{.max_connections = 2, .local_reserve = 0});
  auto first = std::make_unique<RawConnection>(server.port());
  RawConnection second(server.port());
  // Both connections complete an exchange, so they are surely accepted and counted before the
  // third arrives.
  for (RawConnection* connection : {first.get(), &second}) {
    ASSERT_TRUE(connection->send(plain_get));
    ASSERT_TRUE(connection->read_response());
  }

  RawConnection third(server.port());
  third.send(plain_get);
  EXPECT_TRUE(third.closed_by_peer(2s));

  // Once a connection ends, its place is free again.
  first.reset();
  bool served = false;
  for (int attempt = 0; attempt < 50 && !served; ++attempt) {
    served = raw_exchange(server.port(), plain_get).has_value();
    if (!served) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(served);
}

TEST(HttpServerLimits, KeepsPlacesForTheKioskWhenGuestsFillTheCap) {
  TestServer server([](http::Request&) { return ok(); }, http::ServerOptions{.max_connections = 2, .local_reserve = 1});
  RawConnection guest_one(server.port(), "127.0.0.2");
  RawConnection guest_two(server.port(), "127.0.0.3");
  for (RawConnection* connection : {&guest_one, &guest_two}) {
    ASSERT_TRUE(connection->send(plain_get));
    ASSERT_TRUE(connection->read_response());
  }
  RawConnection guest_three(server.port(), "127.0.0.4");
  guest_three.send(plain_get);
  EXPECT_TRUE(guest_three.closed_by_peer(2s));

  RawConnection kiosk(server.port(), "127.0.0.1");
  ASSERT_TRUE(kiosk.send(plain_get));
  EXPECT_TRUE(kiosk.read_response());
  RawConnection second_kiosk(server.port(), "127.0.0.1");
  second_kiosk.send(plain_get);
  EXPECT_TRUE(second_kiosk.closed_by_peer(2s)) << "the reserve is bounded too";
}

TEST(HttpServerLimits, PeersThatResetADownloadLeaveTheProcessAlive) {
  // A peer that resets while sendfile() writes raises SIGPIPE, which ends a process that does
  // not ignore it.
  test_support::TempDir dir;
  const std::filesystem::path song = dir.path() / "long.flac";
  // 16 MiB cannot fit in loopback socket buffers, so the server is still writing when the peer's
  // reset arrives.
  test_support::write_text(song, std::string(16 * 1024 * 1024, 'x'));
  TestServer server([&](http::Request& request) {
    if (request.target == "/small") return ok();
    // A fresh descriptor is opened per request and handed to the response body. Each round of the
    // loop below triggers this branch once.
    const int fd = ::open(song.c_str(), O_RDONLY | O_CLOEXEC);
    return http::Response{.body = http::FileBody{.fd = fd, .offset = 0, .length = 16 * 1024 * 1024}};
  });
  for (int round = 0; round < 10; ++round) {
    // A plain socket is used instead of RawConnection so it can be closed right after sending,
    // without reading anything.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(server.port()), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /stream HTTP/1.1\r\nHost: h\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    // Closed at once, before the answer arrives: the server's first writes still succeed, the
    // next ones meet the reset.
    ::close(fd);
    std::this_thread::sleep_for(20ms);
  }
  // Gives the server time to hit the resets. The /small request then proves the process is still
  // running.
  std::this_thread::sleep_for(100ms);
  const auto after = raw_exchange(server.port(), "GET /small HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->body, "ok");
}

TEST(HttpServerLimits, OneAddressHoldsAtMostItsShareOfConnections) {
  // Only the per-address cap is set here; the other limits keep their defaults.
  TestServer server([](http::Request&) { return ok(); }, http::ServerOptions{.max_connections_per_address = 3});
  std::vector<std::unique_ptr<RawConnection>> guest;
  for (int i = 0; i < 3; ++i) {
    guest.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.2"));
    ASSERT_TRUE(guest.back()->send(plain_get));
    ASSERT_TRUE(guest.back()->read_response());
  }
  RawConnection one_more(server.port(), "127.0.0.2");
  one_more.send(plain_get);
  EXPECT_TRUE(one_more.closed_by_peer(2s));
  for (const char* address : {"127.0.0.3", "127.0.0.1"}) {
    const auto other = raw_exchange(server.port(), plain_get, address);
    EXPECT_TRUE(other.has_value()) << address << " is not held back by another address";
  }
  std::vector<std::unique_ptr<RawConnection>> kiosk;
  for (int i = 0; i < 5; ++i) {
    kiosk.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.1"));
    ASSERT_TRUE(kiosk.back()->send(plain_get));
    EXPECT_TRUE(kiosk.back()->read_response()) << "the kiosk is not capped per address";
  }
}

TEST(HttpServerLimits, EndsKeptConnectionsOnceCrowded) {
  TestServer server([](http::Request&) { return ok(); },
                    http::ServerOptions{.max_connections = 4, .local_reserve = 0, .crowded_connections = 2});
  RawConnection first(server.port());
  ASSERT_TRUE(first.send(plain_get));
  const auto kept = first.read_response();
  ASSERT_TRUE(kept) << kept.error();
  // Comparing against an optional "close" passes when the header is absent or has any other value.
  EXPECT_NE(kept->header("Connection"), std::optional<std::string_view>("close"));
  EXPECT_FALSE(first.closed_by_peer(100ms)) << "one connection is not a crowd";

  // With two open, answers end their connection: a client that comes back later reconnects.
  RawConnection second(server.port());
  ASSERT_TRUE(second.send(plain_get));
  const auto crowded = second.read_response();
  ASSERT_TRUE(crowded) << crowded.error();
  EXPECT_EQ(crowded->header("Connection"), std::optional<std::string_view>("close"));
  EXPECT_TRUE(second.closed_by_peer(2s));
}

TEST(HttpServerLimits, StopEndsOpenConnectionsAndJoinsPromptly) {
  auto bound = http::Server::bind("127.0.0.1", 0);
  ASSERT_TRUE(bound) << bound.error();
  std::shared_ptr<http::Server> server = *bound;
  // The server is driven directly rather than through TestServer so that stop() can be called and
  // timed by the test.
  server->start([](http::Request&) { return ok(); });

  // Three states at stop: idle between requests after a full exchange, halfway through a request
  // head, and connected with nothing sent.
  RawConnection idle(server->port());
  ASSERT_TRUE(idle.send(plain_get));
  ASSERT_TRUE(idle.read_response());
  RawConnection half(server->port());
  ASSERT_TRUE(half.send("GET / HTTP/1.1\r\nHo"));
  RawConnection silent(server->port());
  std::this_thread::sleep_for(100ms);  // let the server accept all three

  const auto start = Clock::now();
  server->stop();
  // stop() must not wait for the idle and silent clients' time-outs, which would take much longer
  // than 2 s.
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_TRUE(idle.closed_by_peer(1s));
  EXPECT_TRUE(half.closed_by_peer(1s));
  EXPECT_TRUE(silent.closed_by_peer(1s));
  // After stop the listening socket is gone, so the RawConnection constructor throws when the
  // connect fails.
  EXPECT_THROW(RawConnection late(server->port()), std::runtime_error);
  server->stop();  // a second stop does nothing
}

}  // namespace
