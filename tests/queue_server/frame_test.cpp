// The guest server's frame: route table, access rules, CORS, body limits and error form, over
// real loopback HTTP where the socket matters and through the dispatcher where a client address
// from another machine is needed.
#include <gtest/gtest.h>

#include "guest_server.hpp"
#include "support/http_test_client.hpp"

namespace {

using common::json;
using guest_test::call;

// Each case goes out as raw HTTP/1.1 over loopback, so the router sees the target byte for byte.
// Matching is exact on method and path: different case, a percent escape and a trailing slash all
// miss, while a query string is cut off before matching. Misses are answered with status 400 and a
// JSON error that repeats the method and target, not with 404.
TEST(GuestFrame, RoutesAnswerAndEverythingElseIsNotFound) {
  const auto server = guest_test::start_guest_server();
  // A body that begins with {"error" marks a case expected to fail with 400; every other body is a
  // 200 answer.
  const std::pair<std::string, std::string> cases[] = {
      {"GET /api/info", R"({"kiosk":"JiveLantern","songCount":0,"sources":[]})"},
      {"GET /api/info?x=1&y", R"({"kiosk":"JiveLantern","songCount":0,"sources":[]})"},
      {"GET /api/queue", R"({"current":null,"items":[]})"},
      {"GET /api/theme", R"({"css":""})"},
      {"GET /index.html", R"({"error":"not found: GET /index.html"})"},
      {"GET /API/info", R"({"error":"not found: GET /API/info"})"},
      {"GET /api/%69nfo", R"({"error":"not found: GET /api/%69nfo"})"},
      {"GET /api/info/", R"({"error":"not found: GET /api/info/"})"},
      {"GET /api/state", R"({"error":"not found: GET /api/state"})"},
      {"POST /api/queue", R"({"error":"not found: POST /api/queue"})"},
      {"DELETE /api/pending", R"({"error":"not found: DELETE /api/pending"})"},
  };
  for (const auto& [request, body] : cases) {
    // Content-Length: 0 goes with every case, the POST and DELETE ones included, so the server
    // never waits for a body that will not come.
    const auto answer = test_support::raw_exchange(
        server->port(), request + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(answer.has_value()) << request << ": " << answer.error();
    // The expected status is derived from the expected body, e.g. "GET /api/state" expects
    // {"error":...} and so 400, while "GET /api/queue" expects 200.
    EXPECT_EQ(answer->status, body.starts_with(R"({"error")") ? 400u : 200u) << request;
    // Success and error answers alike must be labelled as JSON.
    EXPECT_EQ(answer->header("Content-Type"), "application/json") << request;
    EXPECT_EQ(answer->body, body) << request;
  }
  // HEAD is not GET: the page route does not answer it.
  const auto head = test_support::raw_exchange(server->port(), "HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // The raw socket shows only the 400 status; the dispatcher call below shows that the body names
  // HEAD, so it is a route miss and not a parse failure.
  EXPECT_EQ(head->status, 400u);
  EXPECT_EQ(call(*server, "HEAD", "/").body, R"({"error":"not found: HEAD /"})");
}

// The source list is built from what is registered at the time of each request. Giving a running
// server the second source's config adds it, and it is listed ahead of "local".
TEST(GuestFrame, InfoListsTheRegisteredSources) {
  const auto server = guest_test::start_guest_server({.local = {.enabled = true, .port = 1}});
  EXPECT_EQ(json::parse(call(*server, "GET", "/api/info").body)["sources"], json({"local"}));
  server->set_nav_config({.url = "http://nd", .username = "u", .password = "p"});
  EXPECT_EQ(json::parse(call(*server, "GET", "/api/info").body)["sources"], json({"navidrome", "local"}));
}

// Kiosk routes (/api/pending, /api/controls, /api/state) are judged only by client address: any
// 127.x.x.x address or ::1 passes, and the rest get 400 "forbidden". Guest routes instead need the
// X-JL-Token header. The header name is matched in any case, the value must match exactly, and
// when the header repeats only the first one counts.
TEST(GuestFrame, KioskRoutesServeOnlyThisMachineAndGuestRoutesNeedAPageToken) {
  const auto server = guest_test::start_guest_server();
  // The token is minted for the same address that the accepted guest cases send from.
  const std::string token = server->tokens().mint("192.168.1.20");
  const std::string add = R"({"song":{"id":"1","title":"T"}})";
  struct Case {
    std::string method, target, body, client;
    std::vector<http::Header> headers;
    // An empty error means a 200 is expected; otherwise the exact body {"error":<error>} with
    // status 400.
    std::string error;  // empty: the route answers
  };
  const Case cases[] = {
      {"GET", "/api/pending", "", "192.168.1.20", {}, "forbidden"},
      {"GET", "/api/controls", "", "10.0.0.7", {}, "forbidden"},
      {"POST", "/api/state", "{}", "192.168.1.20", {}, "forbidden"},
      {"GET", "/api/pending", "", "127.0.0.1", {}, ""},
      {"GET", "/api/pending", "", "127.45.6.7", {}, ""},
      {"GET", "/api/controls", "", "::1", {}, ""},
      {"POST", "/api/state", "{}", "127.0.0.1", {}, ""},
      // A token is needed even on this machine, and only the exact value counts.
      {"POST", "/api/queue/add", add, "127.0.0.1", {}, "forbidden"},
      {"POST", "/api/queue/add", add, "192.168.1.20", {{"X-JL-Token", ""}}, "forbidden"},
      {"POST", "/api/queue/add", add, "192.168.1.20", {{"X-JL-Token", token.substr(1)}}, "forbidden"},
      {"POST", "/api/queue/add", add, "192.168.1.20", {{"X-JL-Token", token + "0"}}, "forbidden"},
      {"POST", "/api/control", R"({"action":"next"})", "192.168.1.20", {{"x-jl-token", "nope"}}, "forbidden"},
      // The first token header is the one that counts.
      {"POST", "/api/control", R"({"action":"next"})", "192.168.1.20",
       {{"X-JL-Token", "nope"}, {"X-JL-Token", token}}, "forbidden"},
      {"POST", "/api/queue/add", add, "192.168.1.20", {{"x-JL-token", token}}, ""},
      {"POST", "/api/control", R"({"action":"next"})", "192.168.1.20", {{"X-JL-Token", token}}, ""},
  };
  for (const Case& c : cases) {
    const auto answer = call(*server, c.method, c.target, c.body, c.headers, c.client);
    const std::string label = c.method + " " + c.target + " from " + c.client;
    if (c.error.empty()) {
      EXPECT_EQ(answer.status, 200u) << label << ": " << answer.body;
    } else {
      // Access refusals use status 400 here, unlike the 403 that guest rules give for switched-off
      // controls.
      EXPECT_EQ(answer.status, 400u) << label;
      EXPECT_EQ(answer.body, json({{"error", c.error}}).dump()) << label;
    }
  }
}

TEST(GuestFrame, AnyLoopbackSourceAddressCountsAsThisMachine) {
  const auto server = guest_test::start_guest_server({}, "0.0.0.0");
  const auto answer = test_support::raw_exchange(server->port(), "GET /api/pending HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                                                 "127.0.0.2");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->body, R"({"songs":[]})");
}

TEST(GuestFrame, CorsHeadersOnlyForTheKioskInterfaceAndLocalPages) {
  const auto server = guest_test::start_guest_server();
  const std::pair<std::string, bool> origins[] = {
      {"jivelantern://localhost", true},
      {"http://jivelantern.localhost", true},
      {"https://jivelantern.localhost", true},
      {"http://localhost:5173", true},
      {"http://LocalHost", true},
      {"http://127.0.0.1:8080", true},
      {"http://[::1]:3000", true},
      {"https://localhost", false},
      {"http://localhost.evil.example", false},
      {"http://192.168.1.5", false},
      {"null", false},
  };
  for (const auto& [origin, allowed] : origins) {
    // Both the preflight (204) and the real GET (200) must carry the same CORS decision.
    for (const char* method : {"OPTIONS", "GET"}) {
      const auto answer = call(*server, method, "/api/pending", "", {{"Origin", origin}});
      EXPECT_EQ(answer.status, std::string_view(method) == "OPTIONS" ? 204u : 200u);
      EXPECT_EQ(answer.header("Access-Control-Allow-Origin").has_value(), allowed) << origin;
      if (!allowed) continue;
      EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), origin);
      EXPECT_EQ(answer.header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
      EXPECT_EQ(answer.header("Access-Control-Allow-Headers"), "Content-Type");
    }
  }
  // Preflights of any path are answered, errors carry the headers too.
  const auto preflight = test_support::raw_exchange(
      server->port(), "OPTIONS /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://localhost:5173\r\n\r\n");
  EXPECT_EQ(preflight->status, 204u);
  EXPECT_EQ(preflight->body, "");
  // A refused request from another machine that sends an allowed origin still gets the echoed
  // origin, so the page can read the error body.
  const auto refused = call(*server, "GET", "/api/pending", "", {{"Origin", "http://localhost"}}, "10.0.0.2");
  EXPECT_EQ(refused.status, 400u);
  EXPECT_EQ(refused.header("Access-Control-Allow-Origin"), "http://localhost");
  // With no Origin header, no CORS headers are added.
  EXPECT_FALSE(call(*server, "GET", "/api/info").header("Access-Control-Allow-Origin").has_value());
}

// Kiosk routes are held to kiosk_body_limit and guest routes to guest_body_limit. Both a declared
// length and a running count of chunked bytes are checked.
TEST(GuestFrame, BodiesOverTheLimitFailWhetherDeclaredOrChunked) {
  const auto server = guest_test::start_guest_server();
  const std::string too_large = R"({"error":"request body too large"})";

  // A declared length over the limit is refused before a byte of the body is sent.
  test_support::RawConnection declared(server->port());
  // Only the headers are sent and the body never follows, so an answer can come only from the
  // check on the declared length.
  declared.send("POST /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                std::to_string(queue_server::kiosk_body_limit + 1) + "\r\n\r\n");
  // The five-second wait bounds the test if the server were to sit waiting for the body instead.
  const auto early = declared.read_response(false, std::chrono::seconds(5));
  ASSERT_TRUE(early.has_value()) << early.error();
  EXPECT_EQ(early->status, 400u);
  EXPECT_EQ(early->body, too_large);

  // Splits a body of spaces into chunks of at most 65536 bytes with hex sizes, e.g. 70000 bytes
  // gives a "10000" chunk of 65536, then a "1170" chunk of 4464, then the closing zero chunk.
  const auto chunked = [&](std::size_t size, const std::string& target) {
    const std::string body(size, ' ');
    std::string request = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (std::size_t at = 0; at < body.size(); at += 65536) {
      const std::size_t length = std::min<std::size_t>(65536, body.size() - at);
      char head[16];
      // The largest header written is "10000\r\n" plus the terminator, which fits in 16 bytes.
      std::snprintf(head, sizeof head, "%zx\r\n", length);
      request += head + body.substr(at, length) + "\r\n";
    }
    request += "0\r\n\r\n";
    return test_support::raw_exchange(server->port(), request);
  };
  // No single field declares the total here; the server must count the bytes as it reads them and
  // stop one past the limit.
  EXPECT_EQ(chunked(queue_server::kiosk_body_limit + 1, "/api/state")->body, too_large);
  // Exactly at the limit the body is read and parsed: blanks are not JSON.
  const std::string at_limit = chunked(queue_server::kiosk_body_limit, "/api/state")->body;
  EXPECT_TRUE(json::parse(at_limit)["error"].get<std::string>().starts_with("bad JSON: ")) << at_limit;
  // Guests' bodies are small, and unknown routes are answered without reading any.
  const std::string token = server->tokens().mint("127.0.0.1");
  // A valid token is sent so that the refusal can come only from the body size, not from access.
  EXPECT_EQ(guest_test::guest_post(*server, "/api/queue/add", std::string(queue_server::guest_body_limit + 1, ' '),
                                   token)
                .body,
            too_large);
  // A route miss takes priority over the size check: an oversized chunked body to an unknown path
  // still gets not-found.
  EXPECT_EQ(chunked(queue_server::guest_body_limit + 1, "/nowhere")->body, R"({"error":"not found: POST /nowhere"})");

  // The 0xff byte inside a JSON string is not valid UTF-8, and the refusal is expected to say so.
  const auto not_utf8 = call(*server, "POST", "/api/state", "{\"items\":[\"\xff\"]}");
  EXPECT_EQ(not_utf8.status, 400u);
  EXPECT_NE(not_utf8.body.find("UTF-8"), std::string::npos) << not_utf8.body;
}

}  // namespace
