// The local API frame over real loopback HTTP: routing, errors, origins, CORS and POST /scan.
#include <gtest/gtest.h>

#include <thread>

#include "http/client.hpp"
#include "http/origins.hpp"
#include "local_server/api.hpp"
#include "local_server/local_server.hpp"
#include "support/fixture_library.hpp"
#include "support/http_test_client.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using common::json;

class LocalApiTest : public ::testing::Test {
 protected:
  std::shared_ptr<local_server::LocalServer> server = *local_server::LocalServer::start("127.0.0.1", 0);

  std::string url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(server->port()) + target;
  }
  // These helpers dereference the client result, so they expect the HTTP exchange itself to
  // succeed. API failures arrive as JSON bodies inside normal replies.
  http::ClientReply get(const std::string& target, std::vector<http::Header> headers = {}) const {
    return *http::get(url(target), {.headers = std::move(headers)});
  }
  http::ClientReply post_scan(std::string_view body) const {
    return *http::post(url("/scan"), body, "application/json", {});
  }
  json get_json(const std::string& target) const { return json::parse(get(target).body); }
  json scan_answer(std::string_view body) const { return json::parse(post_scan(body).body); }

  // Polls /library up to 300 times with 20 ms pauses, about six seconds plus request time, until
  // scanning is false. On timeout it records a failure and returns JSON null, so the caller's
  // later checks fail instead of hanging.
  json wait_for_library() const {
    for (int i = 0; i < 300; ++i) {
      json library = get_json("/library");
      if (!library["scanning"].get<bool>()) return library;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "scan did not finish";
    return nullptr;
  }
};

// Every reply here, misses included, comes back as status 200 with a JSON body. Path matching
// ignores the query string, is case-sensitive and does not percent-decode, so /Ping and /p%69ng
// are misses. A miss under /rest names only the path, while other misses name the method and the
// path.
TEST_F(LocalApiTest, RoutesAndNotFoundTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {"/ping", R"({"ok":true})"},
      {"/ping?x=1", R"({"ok":true})"},
      {"/rest/ping", R"({"subsonic-response":{"status":"ok","type":"local","version":"1.16.1"}})"},
      {"/rest/ping?u=local&t=x&s=y", R"({"subsonic-response":{"status":"ok","type":"local","version":"1.16.1"}})"},
      {"/rest/ping.view", R"({"error":"not found: /rest/ping.view"})"},
      {"/rest/getNothing", R"({"error":"not found: /rest/getNothing"})"},
      {"/favicon.ico", R"({"error":"not found: GET /favicon.ico"})"},
      {"/scan", R"({"error":"not found: GET /scan"})"},
      {"/Ping", R"({"error":"not found: GET /Ping"})"},
      {"/p%69ng", R"({"error":"not found: GET /p%69ng"})"},
  };
  for (const auto& [target, body] : cases) {
    const http::ClientReply reply = get(target);
    EXPECT_EQ(reply.status, 200u) << target;
    EXPECT_EQ(reply.header("content-type"), "application/json") << target;
    EXPECT_EQ(reply.body, body) << target;
  }
  // The method is part of the route: POST /ping and DELETE /library are misses even though GET on
  // those paths is answered.
  EXPECT_EQ(http::post(url("/ping"), "{}", "application/json", {})->body, R"({"error":"not found: POST /ping"})");
  const auto head = test_support::raw_exchange(server->port(), "DELETE /library HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(head->body, R"({"error":"not found: DELETE /library"})");
}

TEST_F(LocalApiTest, OnlyLoopbackHostNamesAreAnswered) {
  // A page of another site whose name was rebound to 127.0.0.1 sends its own name as Host.
  const std::pair<std::string, unsigned> cases[] = {
      {"Host: 127.0.0.1:8080\r\n", 200},  {"Host: localhost\r\n", 200},      {"Host: [::1]:1\r\n", 200},
      {"", 200},  // no Host at all (HTTP/1.0 tools); browsers always send one
      {"Host: attacker.example:8080\r\n", 403}, {"Host: 192.168.1.20\r\n", 403},
      {"Host: localhost.attacker.example\r\n", 403},
  };
  for (const auto& [host, status] : cases) {
    // Three targets cover a plain route, the library route and a /rest route with a query string,
    // so the refusal does not depend on which handler would have answered.
    for (const char* target : {"/ping", "/library", "/rest/star?id=x"}) {
      const auto answer = test_support::raw_exchange(
          server->port(), std::string("GET ") + target + " HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ(answer->status, status) << host << target;
      if (status == 403) {
        EXPECT_EQ(answer->body, R"({"error":"host not allowed"})");
      }
    }
  }
}

// An OPTIONS preflight from an allowed origin gets 204 with an empty body, and
// Access-Control-Allow-Origin echoes that exact origin. A disallowed Origin gets 403 and no CORS
// header. An allowed origin gets the header even on a not-found answer, and a request with no
// Origin gets none.
TEST_F(LocalApiTest, ForeignOriginsAreRefusedAndOwnOriginsGetCors) {
  const auto preflight = test_support::raw_exchange(
      server->port(), "OPTIONS /scan HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://localhost:1420\r\n\r\n");
  ASSERT_TRUE(preflight.has_value()) << preflight.error();
  EXPECT_EQ(preflight->status, 204u);
  EXPECT_EQ(preflight->body, "");
  EXPECT_EQ(preflight->header("Access-Control-Allow-Origin"), "http://localhost:1420");
  EXPECT_EQ(preflight->header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
  EXPECT_EQ(preflight->header("Access-Control-Allow-Headers"), "Range, Content-Type");
  EXPECT_EQ(preflight->header("Access-Control-Expose-Headers"), "Content-Range, Accept-Ranges, Content-Length");

  const auto refused = get("/ping", {{"Origin", "http://192.168.1.5"}});
  EXPECT_EQ(refused.status, 403u);
  EXPECT_EQ(refused.body, R"({"error":"origin not allowed"})");
  EXPECT_FALSE(refused.header("access-control-allow-origin").has_value());

  const auto error_with_cors = get("/nothing", {{"Origin", "jivelantern://localhost"}});
  EXPECT_EQ(error_with_cors.body, R"({"error":"not found: GET /nothing"})");
  EXPECT_EQ(error_with_cors.header("access-control-allow-origin"), "jivelantern://localhost");
  EXPECT_FALSE(get("/ping").header("access-control-allow-origin").has_value());
}

TEST(LocalOrigin, AllowsTheShellAndPlainHttpLoopbackOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"jivelantern://localhost", true},
      {"http://jivelantern.localhost", true},
      {"https://jivelantern.localhost", true},
      {"JIVELANTERN://localhost", false},
      {"http://localhost", true},
      {"http://LocalHost:5173", true},
      {"http://127.0.0.1:8080", true},
      {"http://[::1]:1420", true},
      {"http://[::1]", true},
      {"http://[::1", false},
      {"http://[::2]", false},
      {"http://::1", false},
      {"https://localhost", false},
      {"http://127.0.0.2", false},
      {"http://localhost.evil.example", false},
      {"http://192.168.1.5", false},
      {"null", false},
      {"", false},
  };
  for (const auto& [origin, allowed] : cases) {
    EXPECT_EQ(http::is_allowed_local_origin(origin), allowed) << origin;
  }
}

// A path that is a number counts as missing, and an empty or relative path fails the absolute
// check. A top-level JSON array is refused because the body must be an object. 9000 spaces exceed
// the body limit, so even whitespace counts toward it.
TEST_F(LocalApiTest, ScanRequestsAreValidated) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"path":"music"})", "path must be absolute"},
      {R"({"path":""})", "path must be absolute"},
      {R"({})", "missing path"},
      {R"({"path":5})", "missing path"},
      {R"(["/music"])", "bad JSON: expected an object"},
      {std::string(9000, ' '), "request body too large"},
  };
  for (const auto& [body, error] : cases) EXPECT_EQ(scan_answer(body), json({{"error", error}})) << body;
  EXPECT_TRUE(scan_answer("{nope").at("error").get<std::string>().starts_with("bad JSON: "));

  // The header declares 100000 bytes but only two follow. The refusal still arrives, so the limit
  // is applied from Content-Length before any body is read. The /library check then shows that
  // none of the refused requests started a scan.
  const auto declared = test_support::raw_exchange(
      server->port(), "POST /scan HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n{}");
  EXPECT_EQ(declared->body, R"({"error":"request body too large"})");
  EXPECT_EQ(get_json("/library")["root"], nullptr) << "no scan was started";
}

// The probe script sleeps one second before printing its answer, which keeps the scan running long
// enough for the second POST and the mid-scan /library read to happen while scanning is true.
TEST_F(LocalApiTest, ScanRunsOnceAtATimeAndTheLibraryShowsItsState) {
  test_support::TempDir dir;
  const std::filesystem::path music = dir.path() / "music";
  std::filesystem::create_directories(music);
  test_support::write_text(music / "clip.mkv", "not really a video");
  // A probe that takes a while keeps the scan running long enough to be seen.
  const std::filesystem::path slow_probe = dir.path() / "slow-probe";
  test_support::write_text(slow_probe, "#!/bin/sh\nsleep 1\necho ac3\n");
  // owner_all gives the owner execute permission; without it the probe could not be run.
  std::filesystem::permissions(slow_probe, std::filesystem::perms::owner_all);
  test_support::ScopedEnv env;
  env.set("JIVELANTERN_FFPROBE", slow_probe.string()).set("JIVELANTERN_FFMPEG", "/bin/false");
  server->set_video_cache_dir(dir.path() / "cache");

  // The second request names another folder but is not queued: it reports started false while the
  // first scan is running, and root stays the first folder.
  EXPECT_EQ(post_scan(R"({"path":")" + music.string() + R"("})").body, R"({"ok":true,"scanning":true,"started":true})");
  EXPECT_EQ(post_scan(R"({"path":"/elsewhere"})").body, R"({"ok":true,"scanning":true,"started":false})");
  const json during = get_json("/library");
  EXPECT_EQ(during["scanning"], true);
  EXPECT_EQ(during["root"], music.string());
  EXPECT_EQ(during["songs"], json::array());

  // Once scanning ends, the .mkv file is listed as one video titled by its file stem, even though
  // its content is plain text.
  const json after = wait_for_library();
  EXPECT_EQ(after["root"], music.string());
  EXPECT_EQ(after["error"], nullptr);
  ASSERT_EQ(after["videos"].size(), 1u);
  EXPECT_EQ(after["videos"][0]["title"], "clip");

  // A folder that does not exist still starts a scan. The failure shows up afterwards as the
  // library's error text, and the videos from the earlier scan are gone.
  EXPECT_EQ(scan_answer(R"({"path":")" + (dir.path() / "missing").string() + R"("})")["started"], true);
  const json failed = wait_for_library();
  EXPECT_EQ(failed["error"], "Folder not found");
  EXPECT_EQ(failed["videos"], json::array());
}

}  // namespace
