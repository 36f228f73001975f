// The radio relay over real loopback HTTP, with local servers in the place of stations: bytes
// and headers passed through, reconnects stitched into one response, redirects checked like
// station addresses, and the refusal of addresses on this machine and the local network.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "common/text.hpp"
#include "http/client.hpp"
#include "local_server/local_server.hpp"
#include "local_server/station_address.hpp"
#include "support/http_test_server.hpp"

namespace {

using common::json;

// A stand-in station: answers its n-th request (counting from 0) with script(n, request) and
// keeps what each request looked like.
class Station {
 public:
  using Script = std::function<http::Response(int n, const http::Request& request)>;
  explicit Station(Script script) : script_(std::move(script)) {}

  std::string url(std::string_view target) const { return server_.url(target); }
  std::vector<http::Request> requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  http::Response answer(const http::Request& request) {
    int n = 0;
    {
      const std::lock_guard lock(mutex_);
      n = static_cast<int>(requests_.size());
      requests_.push_back(
          http::Request{.method = request.method, .target = request.target, .headers = request.headers});
    }
    return script_(n, request);
  }

  Script script_;
  mutable std::mutex mutex_;
  std::vector<http::Request> requests_;  // guarded by mutex_
  test_support::TestServer server_{[this](http::Request& request) { return answer(request); }};
};

// 200 with these bytes, then the end of the body, or a broken connection when drop is set.
http::Response audio(std::string bytes, std::optional<std::string> type = "audio/aacp", bool drop = false) {
  http::Response response;
  if (type) response.headers.emplace_back("Content-Type", *type);
  auto sent = std::make_shared<bool>(false);
  response.body = http::StreamBody{
      .read = [bytes, drop, sent](std::span<char> buffer) -> std::expected<std::size_t, std::string> {
        if (*sent) {
          if (drop) return std::unexpected("dropped");
          return 0;
        }
        *sent = true;
        bytes.copy(buffer.data(), buffer.size());
        return std::min(bytes.size(), buffer.size());
      }};
  return response;
}

http::Response status(unsigned code, std::optional<std::string> location = {}) {
  http::Response response{.status = code};
  if (location) response.headers.emplace_back("Location", *location);
  return response;
}

// A loopback port with nothing listening on it.
std::uint16_t dead_port() {
  const test_support::TestServer gone([](http::Request&) { return http::Response{}; });
  return gone.port();
}

class RadioRelayTest : public ::testing::Test {
 protected:
  std::shared_ptr<local_server::LocalServer> server = *local_server::LocalServer::start("127.0.0.1", 0);

  void SetUp() override { server->set_radio_loopback_allowed(true); }

  http::ClientReply relay(const std::string& station_url) const {
    const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) +
                            "/radio/stream?url=" + common::percent_encode(station_url) + "&_rv=17";
    auto reply = http::get(url, {.timeout = std::chrono::seconds(30)});
    EXPECT_TRUE(reply.has_value()) << reply.error();
    return reply.value_or(http::ClientReply{});
  }
  std::string relay_error(const std::string& station_url) const {
    const http::ClientReply reply = relay(station_url);
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.header("content-type"), "application/json");
    return json::parse(reply.body).value("error", "");
  }
};

TEST_F(RadioRelayTest, PassesBytesThroughAndStitchesReconnectsIntoOneResponse) {
  const Station station([](int n, const http::Request& request) {
    if (request.target == "/moved") return audio("third;");
    switch (n) {
      case 0:
        return audio("first;", "audio/aacp", /*drop=*/true);  // broken mid-stream
      case 1:
        return audio("second;");  // ends normally
      case 2:
        return status(302, "/moved");
      default:
        return status(404);  // ends the relay
    }
  });
  const http::ClientReply reply = relay(station.url("/live?x=1"));
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, "first;second;third;");
  EXPECT_EQ(reply.header("content-type"), "audio/aacp");
  EXPECT_EQ(reply.header("cache-control"), "no-store");
  EXPECT_FALSE(reply.header("content-length").has_value());

  const std::vector<http::Request> requests = station.requests();
  ASSERT_EQ(requests.size(), 5u);
  const char* targets[] = {"/live?x=1", "/live?x=1", "/live?x=1", "/moved", "/live?x=1"};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].target, targets[i]);
    EXPECT_EQ(requests[i].header("User-Agent"),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/126.0.0.0 Safari/537.36 Edg/126.0.0.0");
    EXPECT_EQ(requests[i].header("Accept"), "audio/mpeg,audio/*;q=0.9,*/*;q=0.8");
    EXPECT_EQ(requests[i].header("Accept-Encoding"), "identity");
  }
}

TEST_F(RadioRelayTest, UnreachableStationsAreTriedFiveTimesBeforeTheStreamEnds) {
  // Redirects to a dead port make the attempts fail in transport, like a station that is down.
  const std::string dead = "http://127.0.0.1:" + std::to_string(dead_port()) + "/";
  const Station station([&dead](int n, const http::Request&) {
    if (n == 0) return audio("before;");
    if (n == 3) return audio("after;", std::nullopt);
    return status(302, dead);
  });
  const auto started = std::chrono::steady_clock::now();
  const http::ClientReply reply = relay(station.url("/"));
  EXPECT_EQ(reply.body, "before;after;");
  EXPECT_EQ(station.requests().size(), 9u) << "1, then 2 failures and 1 success, then 5 failures";
  // Pauses of 250 and 500 ms, then 250, 500, 750, 1000 and 1250 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4500));
}

TEST_F(RadioRelayTest, FailuresBeforeTheStreamStarts) {
  const Station missing([](int, const http::Request&) { return status(404); });
  const Station no_type(
      [](int n, const http::Request&) { return n == 0 ? audio("x", std::nullopt) : status(410); });
  const Station to_lan(
      [](int, const http::Request&) { return status(302, "http://192.168.1.20:8000/live"); });
  const Station to_ftp([](int, const http::Request&) { return status(301, "ftp://radio.example/live"); });
  const Station loop([](int, const http::Request&) { return status(307, "/again"); });
  const Station no_location([](int, const http::Request&) { return status(302); });

  EXPECT_EQ(relay_error(missing.url("/")), "radio proxy: upstream 404");
  EXPECT_EQ(relay_error("http://127.0.0.1:" + std::to_string(dead_port()) + "/"),
            "radio proxy: upstream unreachable");
  EXPECT_EQ(relay_error(to_lan.url("/")), "radio proxy: private host not allowed");
  EXPECT_EQ(relay_error(to_ftp.url("/")), "radio proxy: unsupported scheme");
  EXPECT_EQ(relay_error(loop.url("/")), "radio proxy: upstream 307");
  EXPECT_EQ(loop.requests().size(), 6u) << "the station and five redirects";
  EXPECT_EQ(relay_error(no_location.url("/")), "radio proxy: upstream 302");

  const http::ClientReply untyped = relay(no_type.url("/"));
  EXPECT_EQ(untyped.header("content-type"), "audio/mpeg");
  EXPECT_EQ(untyped.body, "x");
}

TEST_F(RadioRelayTest, RefusesBadAddressesWithoutAnyTraffic) {
  server->set_radio_loopback_allowed(false);
  const Station station([](int, const http::Request&) { return audio("never"); });
  const std::pair<std::string, std::string> cases[] = {
      {"radio.example/live", "bad url"},
      {"ftp://radio.example/live", "radio proxy: unsupported scheme"},
      {"HTTP://radio.example/live", "radio proxy: unsupported scheme"},
      {"http://radio.example:22/live", "radio proxy: bad port"},
      {"http://radio.example:0/", "radio proxy: bad port"},
      {"http://radio.example:99999/live", "bad port"},
      {"http://radio.example:/live", "bad port"},
      {"http:///live", "radio proxy: no host"},
      {"http://user@/live", "radio proxy: no host"},
      {"http://[]:8000/", "radio proxy: no host"},
      {"http://10.1.2.3/", "radio proxy: private host not allowed"},
      {"http://[fe80::1]/", "radio proxy: private host not allowed"},
      {"http://[fd12::5]:8000/", "radio proxy: private host not allowed"},
      {"http://[::]/", "radio proxy: private host not allowed"},
      {"http://[::ffff:192.168.0.1]/", "radio proxy: private host not allowed"},
      {"http://studio.local/", "radio proxy: private host not allowed"},
      {"http://NAS.Lan:8000/", "radio proxy: private host not allowed"},
      {"http://box.internal./", "radio proxy: private host not allowed"},
      {"http://LOCALHOST/", "radio proxy: private host not allowed"},
      {"http://169.254.0.9/", "radio proxy: private host not allowed"},
      {"http://172.31.255.1/", "radio proxy: private host not allowed"},
      {"http://0.0.0.0:8000/", "radio proxy: private host not allowed"},
      {"https://radio.example@192.168.1.1/", "radio proxy: private host not allowed"},
      {station.url("/"), "radio proxy: private host not allowed"},
      {"http://[::1]:8000/", "radio proxy: private host not allowed"},
      // Shared address space, and IPv6 forms that lead to a private IPv4 host.
      {"http://100.64.0.1/", "radio proxy: private host not allowed"},
      {"http://100.127.255.254/", "radio proxy: private host not allowed"},
      {"http://[64:ff9b::10.0.0.1]/", "radio proxy: private host not allowed"},
      {"http://[64:ff9b:1::c0a8:101]/", "radio proxy: private host not allowed"},
      {"http://[2002:c0a8:101::1]/", "radio proxy: private host not allowed"},
      {"http://[::192.168.1.1]/", "radio proxy: private host not allowed"},
      {"http://[fec0::1]/", "radio proxy: private host not allowed"},
  };
  for (const auto& [url, error] : cases) EXPECT_EQ(relay_error(url), error) << url;

  const http::ClientReply missing =
      http::get("http://127.0.0.1:" + std::to_string(server->port()) + "/radio/stream?_rv=1", {}).value();
  EXPECT_EQ(missing.body, R"({"error":"missing url"})");
  EXPECT_TRUE(station.requests().empty());
}

TEST(StationAddress, PassesPublicAddressesAndLoopbackOnlyWhenAllowed) {
  const std::pair<std::string_view, bool> passes[] = {
      {"http://radio.example:8000/stream", false},
      {"https://radio.example/stream?x=1", false},
      {"http://radio.example:80/", false},
      {"https://radio.example:443/", false},
      {"http://user:secret@radio.example:1024/", false},
      {"http://8.8.8.8/", false},
      {"http://172.32.0.1/", false},
      {"http://224.0.0.1/", false},  // multicast and broadcast are not refused
      {"http://255.255.255.255/", false},
      {"http://[2001:db8::1]:8443/", false},
      {"http://100.128.0.1/", false},
      {"http://[64:ff9b::808:808]/", false},
      {"http://[2002:808:808::1]/", false},
      {"http://localhost.example/", false},
      {"http://127.0.0.1:8000/", true},
      {"http://127.9.9.9/", true},
      {"http://LocalHost:9000/", true},
      {"http://[::1]:9000/", true},
  };
  for (const auto& [url, needs_loopback] : passes) {
    EXPECT_TRUE(local_server::check_station_url(url, true).has_value()) << url;
    EXPECT_EQ(local_server::check_station_url(url, false).has_value(), !needs_loopback) << url;
  }
  EXPECT_EQ(local_server::check_station_url("http://10.0.0.1/", true).error(),
            "radio proxy: private host not allowed");
  EXPECT_EQ(local_server::check_station_url("http://127.0.0.1:22/", true).error(), "radio proxy: bad port");
}

TEST(StationAddress, ResolvesRedirectTargets) {
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"http://a.example/live/mp3?x=1", "https://b.example/s", "https://b.example/s"},
      {"http://a.example/live/mp3?x=1", "//b.example:8000/s", "http://b.example:8000/s"},
      {"http://a.example:8000/live/mp3?x=1", "/s?y=2", "http://a.example:8000/s?y=2"},
      {"http://a.example/live/mp3?x=1", "hi.mp3", "http://a.example/live/hi.mp3"},
      {"http://a.example/live/mp3?x=1", "?y=2", "http://a.example/live/mp3?y=2"},
      {"http://a.example", "s", "http://a.example/s"},
      {"http://a.example?x=1", "/s", "http://a.example/s"},
  };
  for (const auto& [base, location, resolved] : cases) {
    EXPECT_EQ(local_server::resolve_location(base, location), resolved) << base << " + " << location;
  }
}

}  // namespace
