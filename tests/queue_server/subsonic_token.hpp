// Test-side Subsonic token authentication: the check a server makes (t = MD5 of the password
// followed by s), and an adapter that puts it in front of a server that takes only passwords.
#pragma once
#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/query.hpp"
#include "common/text.hpp"
#include "http/client.hpp"
#include "local_server/api.hpp"
#include "queue_server/md5.hpp"
#include "support/http_test_server.hpp"

namespace queue_test {

// The query of a request target, values decoded.
inline std::map<std::string, std::string> query_of(std::string_view target) {
  const std::size_t question = target.find('?');
  return question == std::string_view::npos ? std::map<std::string, std::string>{}
                                            : common::parse_query(target.substr(question + 1), common::QueryNames::as_sent);
}

inline bool token_is_valid(const std::map<std::string, std::string>& query, const std::string& user,
                           const std::string& password) {
  const auto u = query.find("u");
  const auto t = query.find("t");
  const auto s = query.find("s");
  return u != query.end() && u->second == user && t != query.end() && s != query.end() && !s->second.empty() &&
         t->second == queue_server::md5_hex(password + s->second);
}

inline http::Response json_answer(const common::json& body, unsigned status = 200) {
  return {.status = status, .headers = {{"Content-Type", "application/json"}}, .body = common::to_compact(body)};
}

// Subsonic's answer to wrong credentials.
inline http::Response wrong_credentials() {
  return json_answer({{"subsonic-response",
                       {{"status", "failed"},
                        {"version", "1.16.1"},
                        {"error", {{"code", 40}, {"message", "Wrong username or password"}}}}}});
}

// Checks the token of every request and forwards it to upstream with p = password in place of
// t and s; a wrong token gets Subsonic error 40.
class TokenAdapter {
 public:
  TokenAdapter(std::string upstream, std::string user, std::string password)
      : upstream_(std::move(upstream)), user_(std::move(user)), password_(std::move(password)) {}

  // "http://127.0.0.1:<port>", the address a client is configured with.
  std::string base() const { return server_.url(""); }

 private:
  http::Response forward(const http::Request& request) const {
    const std::string path = request.target.substr(0, request.target.find('?'));
    std::map<std::string, std::string> query = query_of(request.target);
    if (!token_is_valid(query, user_, password_)) return wrong_credentials();
    query.erase("t");
    query.erase("s");
    query["p"] = password_;
    std::string url = upstream_ + path + "?";
    for (const auto& [name, value] : query) url += name + "=" + common::percent_encode(value) + "&";
    const auto reply = http::get(url, {.timeout = std::chrono::seconds(30)});
    if (!reply) return {.status = 502};
    http::Response response{.status = reply->status, .body = reply->body};
    if (const auto type = reply->header("content-type")) response.headers.emplace_back("Content-Type", *type);
    return response;
  }

  const std::string upstream_;
  const std::string user_;
  const std::string password_;
  test_support::TestServer server_{[this](http::Request& request) { return forward(request); }};
};

}  // namespace queue_test
