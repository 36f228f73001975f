// Attacks from the network on the guest server, over real loopback sockets: other loopback
// addresses (127.0.0.2 and up) stand in for phones and hosts on the venue's network.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "guest_server.hpp"
#include "support/http_test_client.hpp"

namespace {

using namespace std::chrono_literals;
using common::json;
using test_support::RawConnection;
using test_support::raw_exchange;
using Clock = std::chrono::steady_clock;

// Builds a whole request with a matching Content-Length and Connection: close, so each exchange
// ends after one answer. Host defaults to loopback, which every route accepts.
std::string request(const std::string& method, const std::string& target, const std::string& body = "",
                    const std::string& extra_headers = "", const std::string& host = "127.0.0.1") {
  return method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra_headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The page token of a page served to client.
std::string page_token(std::uint16_t port, const std::string& client) {
  // Loads the page as client and takes the 32-hex-digit token from its script. Returns "" if the
  // exchange fails or no token is found.
  const auto page = raw_exchange(port, request("GET", "/"), client);
  std::smatch found;
  if (!page || !std::regex_search(page->body, found, std::regex("const TOKEN = \"([0-9a-f]{32})\""))) return "";
  return found[1];
}

TEST(GuestAttacks, SlowPostsFromTheNetworkLeaveTheKioskAnswering) {
  const auto server = guest_test::start_guest_server({}, "0.0.0.0");
  // Four hosts, each with a page token and as many connections as it may hold, start POSTs whose
  // bodies never finish arriving.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int host = 2; host <= 5; ++host) {
    const std::string address = "127.0.0." + std::to_string(host);
    const std::string token = page_token(server->port(), address);
    ASSERT_FALSE(token.empty());
    std::this_thread::sleep_for(50ms);  // the page's connection has ended
    for (int i = 0; i < 16; ++i) {
      slow.push_back(std::make_unique<RawConnection>(server->port(), address));
      // Each head announces 200 body bytes but sends only four, so the server keeps waiting for
      // the rest.
      slow.back()->send("POST /api/queue/add HTTP/1.1\r\nHost: 127.0.0.1\r\nX-JL-Token: " + token +
                        "\r\nContent-Type: application/json\r\nContent-Length: 200\r\n\r\n{\"so");
    }
  }
  // Gives the server time to accept all 64 connections before the kiosk calls start.
  std::this_thread::sleep_for(200ms);

  // The kiosk's own loop: drain adds and controls, publish the state.
  const std::string kiosk_calls[] = {request("GET", "/api/pending"), request("GET", "/api/controls"),
                                     request("POST", "/api/state", R"({"items":[]})")};
  for (const std::string& call : kiosk_calls) {
    const auto start = Clock::now();
    const auto answer = raw_exchange(server->port(), call, "127.0.0.1");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 200u) << call << answer->body;
    // Each call must be answered within a second despite the 64 stalled connections.
    EXPECT_LT(Clock::now() - start, 1s) << call;
  }
  // The slow bodies time out and are refused without reaching the queue.
  const auto refused = slow.front()->read_response(false, 10s);
  // The first stalled connection is read for up to ten seconds. Its body never completes, and the
  // answer is 400.
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ(refused->status, 400u);
  // The pending list is still empty: no partial add reached the queue.
  EXPECT_EQ(json::parse(raw_exchange(server->port(), request("GET", "/api/pending"))->body)["songs"], json::array());
}

TEST(GuestAttacks, RefusedRequestsAreAnsweredWithoutWaitingForTheirBody) {
  const auto server = guest_test::start_guest_server({}, "0.0.0.0");
  struct Case {
    const char* label;
    std::string head;
    unsigned status;
  };
  // Each head announces a 100-byte body that is never sent. Token problems and an unknown route
  // get 400, and a Host that is not accepted gets 403.
  const Case cases[] = {
      {"no token", "POST /api/queue/add HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n", 400},
      {"stale token",
       "POST /api/control HTTP/1.1\r\nHost: 127.0.0.1\r\nX-JL-Token: " + std::string(32, '0') +
           "\r\nContent-Length: 100\r\n\r\n",
       400},
      {"rebinding host", "POST /api/state HTTP/1.1\r\nHost: attacker.example\r\nContent-Length: 100\r\n\r\n", 403},
      {"unknown route", "POST /api/nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    // A fresh connection per case, from a guest address rather than 127.0.0.1.
    RawConnection connection(server->port(), "127.0.0.2");
    connection.send(c.head);
    const auto start = Clock::now();
    const auto answer = connection.read_response(false, 5s);
    ASSERT_TRUE(answer) << c.label << ": " << answer.error();
    EXPECT_EQ(answer->status, c.status) << c.label;
    // The answer must arrive within a second, without waiting for the announced body.
    EXPECT_LT(Clock::now() - start, 1s) << c.label;
  }
}

TEST(GuestAttacks, ATokenSurvivesAThousandPageLoadsFromAnotherAddress) {
  const auto server = guest_test::start_guest_server({}, "0.0.0.0");
  const std::string token = page_token(server->port(), "127.0.0.2");
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(page_token(server->port(), "127.0.0.3").empty()) << i;
  const auto added = raw_exchange(
      server->port(), request("POST", "/api/control", R"({"action":"next"})", "X-JL-Token: " + token + "\r\n"),
      "127.0.0.2");
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added->body, R"({"ok":true})");
}

TEST(GuestAttacks, WrongSongFieldsAreRefusedAndChangeNothing) {
  const auto server = guest_test::start_guest_server({}, "0.0.0.0");
  const std::string token = page_token(server->port(), "127.0.0.2");
  // A numeric id, an object title, an array artist, a string duration, a track number outside the
  // range of double, and a 100,000-character title.
  const std::string bad_songs[] = {
      R"({"id":1,"title":"T"})",
      R"({"id":"1","title":{"text":"T"}})",
      R"({"id":"1","title":"T","artist":["A"]})",
      R"({"id":"1","title":"T","duration":"long"})",
      R"({"id":"1","title":"T","track":1e999})",
      R"({"id":"1","title":")" + std::string(100'000, 'x') + R"("})",
  };
  for (const std::string& song : bad_songs) {
    const auto answer = raw_exchange(server->port(),
                                     request("POST", "/api/queue/add", R"({"song":)" + song + "}",
                                             "X-JL-Token: " + token + "\r\nContent-Type: application/json\r\n"),
                                     "127.0.0.2");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 400u) << song.substr(0, 80);
    EXPECT_TRUE(json::parse(answer->body)["error"].is_string()) << answer->body;
  }
  // None of the refused songs reached the pending list.
  EXPECT_EQ(json::parse(raw_exchange(server->port(), request("GET", "/api/pending"))->body)["songs"], json::array());
}

TEST(GuestAttacks, OneGuestCannotFloodTheQueue) {
  const auto server = guest_test::start_guest_server({}, "0.0.0.0");
  const std::string token = page_token(server->port(), "127.0.0.2");
  const auto add = [&](int i, const std::string& client) {
    const std::string body = R"({"song":{"id":"s)" + std::to_string(i) + R"(","title":"T"}})";
    return raw_exchange(server->port(), request("POST", "/api/queue/add", body, "X-JL-Token: " + token + "\r\n"),
                        client);
  };
  // Five adds from one address succeed, and the sixth gets 429 with the count in its message.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(add(i, "127.0.0.2")->status, 200u) << i;
  const auto sixth = add(5, "127.0.0.2");
  EXPECT_EQ(sixth->status, 429u);
  EXPECT_EQ(sixth->body, R"({"error":"You already have 5 songs waiting"})");
  EXPECT_EQ(add(6, "127.0.0.3")->status, 200u) << "other guests are not held back";
}

TEST(GuestAttacks, ARebindingHostIsRefused) {
  const auto server = guest_test::start_guest_server({}, "0.0.0.0");
  struct Case {
    std::string target, host;
    unsigned status;
  };
  // Kiosk routes such as /api/pending accept only loopback Host names (localhost, [::1]). Guest
  // routes such as /api/queue and / also accept the network address but refuse unknown names.
  const Case cases[] = {
      {"/api/pending", "attacker.example:8890", 403},
      {"/api/pending", "192.168.1.20:8890", 403},  // the kiosk's routes answer loopback names only
      {"/api/pending", "localhost:8890", 200},
      {"/api/pending", "[::1]:8890", 200},
      {"/api/queue", "attacker.example", 403},
      {"/api/queue", "192.168.1.20:8890", 200},
      {"/", "kiosk.attacker.example", 403},
      {"/", "192.168.1.20:8890", 200},
  };
  for (const Case& c : cases) {
    const auto answer = raw_exchange(server->port(), request("GET", c.target, "", "", c.host), "127.0.0.1");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, c.status) << c.target << " with Host " << c.host << ": " << answer->body;
  }
}

}  // namespace
