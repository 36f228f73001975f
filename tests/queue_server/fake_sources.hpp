// A loopback peer that plays both music sources of the guest server: the local library server at
// its root and a Subsonic server under "/nd". Every path has a scripted answer; requests under
// "/nd/rest/" must carry a valid token and get Subsonic error 40 otherwise.
#pragma once
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "queue_server/queue_server.hpp"
#include "subsonic_token.hpp"
#include "support/http_test_server.hpp"

namespace queue_test {

struct Scripted {
  unsigned status = 200;
  std::string type = "application/json";  // empty: no Content-Type header
  std::string body;
  std::chrono::milliseconds delay{0};
};

class FakeSources {
 public:
  static constexpr const char* user = "dj user";
  static constexpr const char* password = "s3cret pass&";

  // answers: request path (before "?") to its answer; other paths get 404.
  explicit FakeSources(std::map<std::string, Scripted> answers) : answers_(std::move(answers)) {}

  queue_server::LocalLink local() const { return {.enabled = true, .port = server_.port()}; }
  queue_server::NavConfig navidrome() const {
    return {.url = server_.url("/nd"), .username = user, .password = password};
  }
  // Request targets in arrival order.
  std::vector<std::string> targets() const {
    const std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  http::Response handle(const http::Request& request) {
    {
      const std::lock_guard lock(mutex_);
      targets_.push_back(request.target);
    }
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (path.starts_with("/nd/rest/") && !token_is_valid(query_of(request.target), user, password)) {
      return wrong_credentials();
    }
    const auto found = answers_.find(path);
    if (found == answers_.end()) return {.status = 404};
    const Scripted& answer = found->second;
    std::this_thread::sleep_for(answer.delay);
    http::Response response{.status = answer.status, .body = answer.body};
    if (!answer.type.empty()) response.headers.emplace_back("Content-Type", answer.type);
    return response;
  }

  const std::map<std::string, Scripted> answers_;
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;  // guarded by mutex_
  test_support::TestServer server_{[this](http::Request& request) { return handle(request); }};
};

}  // namespace queue_test
