// The dispatcher: origin check, query parsing, routing, error envelope and CORS.
#include "local_server/api.hpp"

#include <utility>

#include "common/log.hpp"
#include "common/query.hpp"
#include "common/text.hpp"
#include "http/origins.hpp"
#include "local_server/bios.hpp"
#include "local_server/art.hpp"
#include "local_server/browse.hpp"
#include "local_server/local_server.hpp"
#include "local_server/lyrics.hpp"
#include "local_server/radio_relay.hpp"
#include "local_server/search.hpp"
#include "local_server/stars.hpp"
#include "local_server/stream.hpp"

namespace local_server {
namespace {

// Subsonic paths are recognised by this prefix; the rest of the path is the method name.
constexpr std::string_view subsonic_prefix = "/rest/";

// Native routes: method and exact path.
const std::map<std::pair<std::string_view, std::string_view>, Endpoint>& native_routes() {
  // Built once on first call (function-local static). The keys view string literals, so lookups
  // with the request's strings need no copies.
  static const std::map<std::pair<std::string_view, std::string_view>, Endpoint> routes = {
      {{"GET", "/ping"}, ping},
      {{"POST", "/scan"}, post_scan},
      {{"GET", "/library"}, get_library},
      {{"GET", "/library/ids"}, get_library_ids},
      {{"GET", "/library/status"}, get_library_status},
      {{"GET", "/stream"}, handle_stream},
      {{"GET", "/art"}, handle_art},
      {{"GET", "/radio/stream"}, handle_radio_stream},
      {{"GET", "/lyrics"}, get_lyrics},
      {{"GET", "/search"}, handle_search},
  };
  return routes;
}

// Subsonic routes: GET "/rest/<name>", the name matched exactly.
const std::map<std::string_view, Endpoint>& subsonic_routes() {
  static const std::map<std::string_view, Endpoint> routes = {
      {"ping", subsonic_ping},
      {"stream", handle_stream},
      {"getCoverArt", handle_art},
      {"getLyricsBySongId", get_lyrics_by_song_id},
      {"getArtistInfo2", get_artist_info2},
      {"getArtists", get_artists},
      {"getArtist", get_artist},
      {"getAlbum", get_album},
      {"getSong", get_song},
      {"getAlbumList2", get_album_list2},
      {"getGenres", get_genres},
      {"getSongsByGenre", get_songs_by_genre},
      {"getMusicVideos", get_music_videos},
      {"search3", sub_handle_search3},
      {"star", star},
      {"unstar", unstar},
      {"getStarred2", get_starred2},
  };
  return routes;
}

EndpointResult route(LocalServer& server, const ApiRequest& request) {
  // Only GET reaches the Subsonic table. A POST to /rest/... falls through to the native table,
  // which has no /rest/ paths, and gets "not found".
  if (request.method == "GET" && request.path.starts_with(subsonic_prefix)) {
    // The name is everything after "/rest/" and is matched exactly, so "/rest/ping.view" does not
    // reach ping.
    const std::string_view name = std::string_view(request.path).substr(subsonic_prefix.size());
    const auto it = subsonic_routes().find(name);
    // Unknown names become an EndpointResult error, which answer() turns into a JSON {"error":
    // ...} body.
    if (it == subsonic_routes().end()) return std::unexpected("not found: /rest/" + std::string(name));
    return it->second(server, request);
  }
  // Method and path must both match exactly; the query was already cut off the path.
  const auto it = native_routes().find({request.method, request.path});
  if (it == native_routes().end()) {
    return std::unexpected("not found: " + request.method + " " + request.path);
  }
  return it->second(server, request);
}

// The endpoint's answer; a throwing endpoint is answered 500, still with the CORS headers.
http::Response answer(LocalServer& server, const ApiRequest& request) {
  try {
    EndpointResult result = route(server, request);
    // A failure text is answered as {"error": text} with the status left as the response's
    // default.
    return result ? std::move(*result) : resp_json(common::json{{"error", result.error()}});
  } catch (const std::exception& error) {
    common::log_line("request " + request.method + " " + request.path + " failed: " + error.what());
    http::Response failed = resp_json(common::json{{"error", "internal error"}});
    failed.status = 500;
    return failed;
  }
}

std::map<std::string, std::string> selected_headers(const http::Request& raw) {
  std::map<std::string, std::string> headers;
  for (const auto& [name, value] : raw.headers) {
    // Names are lower-cased so "Origin" and "ORIGIN" both match; a later duplicate overwrites an
    // earlier one.
    const std::string lower = common::ascii_lower(name);
    if (lower == "range" || lower == "origin" || lower == "content-type") headers[lower] = value;
  }
  return headers;
}

void add_cors_headers(http::Response& response, const std::string& origin) {
  // The origin is echoed exactly as sent; handle() calls this only after is_allowed_local_origin
  // accepted it.
  response.headers.push_back(header("Access-Control-Allow-Origin", origin));
  response.headers.push_back(header("Access-Control-Allow-Methods", "GET, POST, OPTIONS"));
  response.headers.push_back(header("Access-Control-Allow-Headers", "Range, Content-Type"));
  response.headers.push_back(
      header("Access-Control-Expose-Headers", "Content-Range, Accept-Ranges, Content-Length"));
}

}  // namespace

std::optional<std::string_view> ApiRequest::param(const std::string& name) const {
  const auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  // The view points into the query map and stays valid only as long as the request does.
  return it->second;
}

http::Response json_response(std::string body) {
  http::Response response;
  response.headers.push_back(header("Content-Type", "application/json"));
  response.body = std::move(body);
  return response;
}

http::Response resp_json(const common::json& value) { return json_response(common::to_compact(value)); }

http::Response resp_json(const common::ordered_json& value) {
  return json_response(common::to_compact(value));
}

http::Response sub_ok(common::json payload) {
  common::json inner = std::move(payload);
  inner["status"] = "ok";
  inner["version"] = "1.16.1";
  inner["type"] = "local";
  return resp_json(common::json{{"subsonic-response", std::move(inner)}});
}

http::Response sub_ok_members(std::string_view members) {
  // members must not be empty: the text is spliced in front of ",\"status\"", so an empty payload
  // would leave a leading comma.
  std::string body = R"({"subsonic-response":{)";
  body.append(members);
  body.append(R"(,"status":"ok","type":"local","version":"1.16.1"}})");
  return json_response(std::move(body));
}

http::Header header(std::string name, std::string value) { return {std::move(name), std::move(value)}; }

http::Response LocalServer::handle(http::Request& raw) {
  // raw is held by reference, so the ApiRequest must not outlive the http::Request it was made
  // from.
  ApiRequest request{.method = raw.method, .target = raw.target, .raw = raw};
  request.headers = selected_headers(raw);

  // A page of another site, its name rebound to 127.0.0.1, must not read or change the library.
  if (const auto host = raw.first_header("Host"); host && !http::is_loopback_host(*host)) {
    http::Response refused = resp_json(common::json{{"error", "host not allowed"}});
    refused.status = 403;
    return refused;
  }
  const auto origin = request.headers.find("origin");
  const bool has_origin = origin != request.headers.end();
  // A request with no Origin header (same-origin or not from a browser) passes this check; a
  // disallowed origin gets 403 without CORS headers.
  if (has_origin && !http::is_allowed_local_origin(origin->second)) {
    http::Response refused = resp_json(common::json{{"error", "origin not allowed"}});
    refused.status = 403;
    return refused;
  }

  const std::size_t question = request.target.find('?');
  // Without a '?', substr(0, npos) keeps the whole target as the path.
  request.path = request.target.substr(0, question);
  if (question != std::string::npos) {
    request.query = common::parse_query(std::string_view(request.target).substr(question + 1), common::QueryNames::as_sent);
  }

  http::Response response;
  // Every OPTIONS request, on any path, is answered 204 with no body as a preflight reply and
  // never reaches an endpoint.
  if (request.method == "OPTIONS") {
    response.status = 204;
  } else {
    response = answer(*this, request);
  }
  // Every answer to an allowed origin gets CORS headers, including endpoint errors and 500s, so
  // the page can read the failure.
  if (has_origin) add_cors_headers(response, origin->second);
  return response;
}

}  // namespace local_server
