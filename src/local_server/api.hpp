// The local API's request view, answer helpers and endpoint shape, shared by every endpoint file.
#pragma once
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "http/message.hpp"

namespace local_server {

class LocalServer;

struct ApiRequest {
  std::string method;
  std::string target;                              // raw, never decoded
  std::string path;                                // target up to the first "?", never decoded
  std::map<std::string, std::string> query;        // names as sent, values decoded
  std::map<std::string, std::string> headers;      // only "range", "origin", "content-type"; last wins
  http::Request& raw;

  std::optional<std::string_view> param(const std::string& name) const;
};

// An endpoint's answer, or its failure text (answered as {"error": text} with status 200).
using EndpointResult = std::expected<http::Response, std::string>;
using Endpoint = EndpointResult (*)(LocalServer& server, const ApiRequest& request);

http::Response json_response(std::string body);  // body: JSON text
http::Response resp_json(const common::json& value);
http::Response resp_json(const common::ordered_json& value);
// {"subsonic-response": {"status": "ok", "version": "1.16.1", "type": "local", ...payload}}
http::Response sub_ok(common::json payload = common::json::object());
// The same with the payload given as JSON members text ("name":value,...) whose names all sort
// before "status".
http::Response sub_ok_members(std::string_view members);
http::Header header(std::string name, std::string value);

// Endpoint groups, each in its own file.
EndpointResult ping(LocalServer&, const ApiRequest&);
EndpointResult subsonic_ping(LocalServer&, const ApiRequest&);
EndpointResult post_scan(LocalServer&, const ApiRequest&);
EndpointResult get_library(LocalServer&, const ApiRequest&);
EndpointResult get_library_ids(LocalServer&, const ApiRequest&);
EndpointResult get_library_status(LocalServer&, const ApiRequest&);

}  // namespace local_server
