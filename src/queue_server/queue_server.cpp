// The dispatcher: routing, Host and access rules, body limits, error form and CORS.
#include "queue_server/queue_server.hpp"

#include <utility>

#include "common/log.hpp"
#include "common/query.hpp"
#include "common/text.hpp"
#include "http/origins.hpp"
#include "queue_server/art_proxy.hpp"
#include "queue_server/page.hpp"
#include "queue_server/search.hpp"

namespace queue_server {
namespace {

using common::json;

// The shared body for a successful POST.
const json ok = {{"ok", true}};

enum class Access {
  anyone,
  loopback,  // the kiosk on this machine
  token,     // a guest page: a current page token, and the client's rate window
};

struct RouteEntry {
  std::string_view method;
  std::string_view path;
  // A prefix entry matches any longer path that starts with its path, e.g. "/art/nd/abc".
  bool prefix;  // path is a prefix of the request's path instead of the whole of it
  Access access;
  Route route;
};

RouteResult page(QueueServer& server, const GuestRequest& request) {
  http::Response response;
  response.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
  // Each page load mints a fresh token for the client's address and embeds it in the HTML, which
  // the page later sends back as x-jl-token for token routes.
  response.body = render_page(server.tokens().mint(request.client_address), server.theme());
  return response;
}

// The logo comes from the build, so it is marked cacheable for an hour.
RouteResult logo(QueueServer&, const GuestRequest&) { return bytes_response("image/png", std::string(logo_png()), true); }

RouteResult info(QueueServer& server, const GuestRequest&) {
  json sources = json::array();
  if (server.nav_config()) sources.push_back("navidrome");
  if (server.local_link().enabled) sources.push_back("local");
  // songCount is always 0 in this answer.
  return json_response({{"kiosk", "JiveLantern"}, {"sources", std::move(sources)}, {"songCount", 0}});
}

RouteResult theme(QueueServer& server, const GuestRequest&) {
  return json_response({{"css", theme_css(server.theme())}});
}

RouteResult queue(QueueServer& server, const GuestRequest& request) {
  // The queue view is tied to the guest key from x-jl-guest or the address; a GET has no name to
  // fall back on.
  return json_response(server.relay().queue(guest_key(request.guest_id, std::nullopt, request.client_address)));
}

RouteResult publish_state(QueueServer& server, const GuestRequest& request) {
  const auto body = parse_queue_state(request.body);
  if (!body) return std::unexpected(body.error());
  server.relay().publish(*body);
  return json_response(ok);
}

RouteResult add_song(QueueServer& server, const GuestRequest& request) {
  auto body = parse_add(request.body);
  if (!body) return std::unexpected(body.error());
  // Only an add carries a name, so only adds can key a guest by name when there is no valid page
  // id.
  const std::string guest = guest_key(request.guest_id, body->name, request.client_address);
  if (auto added = server.relay().add(std::move(*body), request.client_address, guest); !added) {
    return std::unexpected(added.error());
  }
  return json_response(ok);
}

RouteResult send_control(QueueServer& server, const GuestRequest& request) {
  auto body = parse_control(request.body);
  if (!body) return std::unexpected(body.error());
  // Controls carry no name, so the key comes from the page id or else the address.
  const std::string guest = guest_key(request.guest_id, std::nullopt, request.client_address);
  if (auto sent = server.relay().control(std::move(*body), guest); !sent) return std::unexpected(sent.error());
  return json_response(ok);
}

RouteResult pending(QueueServer& server, const GuestRequest&) {
  // A loopback-only route, polled by the kiosk.
  return json_response({{"songs", server.relay().drain_adds()}});
}

RouteResult controls(QueueServer& server, const GuestRequest&) {
  return json_response({{"controls", server.relay().drain_controls()}});
}

// Every route of the server; the first match wins.
constexpr RouteEntry routes[] = {
    {"GET", "/", false, Access::anyone, page},
    {"GET", "/logo.png", false, Access::anyone, logo},
    {"GET", "/api/info", false, Access::anyone, info},
    {"GET", "/api/theme", false, Access::anyone, theme},
    {"GET", "/api/queue", false, Access::anyone, queue},
    {"GET", "/api/search", false, Access::anyone, get_search},
    {"GET", "/api/pending", false, Access::loopback, pending},
    {"GET", "/api/controls", false, Access::loopback, controls},
    {"POST", "/api/state", false, Access::loopback, publish_state},
    {"POST", "/api/queue/add", false, Access::token, add_song},
    {"POST", "/api/control", false, Access::token, send_control},
    {"GET", local_art_prefix, true, Access::anyone, get_local_art},
    {"GET", navidrome_art_prefix, true, Access::anyone, get_navidrome_art},
    {"POST", "/art/clear", false, Access::loopback, post_art_clear},
};

const RouteEntry* find_route(std::string_view method, std::string_view path) {
  // Entries are tried in table order and the method must match exactly, so a HEAD request or a
  // lower-case "get" finds no route.
  for (const RouteEntry& entry : routes) {
    if (entry.method == method && (entry.prefix ? path.starts_with(entry.path) : path == entry.path)) return &entry;
  }
  return nullptr;
}

// The "127." prefix covers the whole IPv4 loopback block; for IPv6, only "::1" counts.
bool is_loopback(std::string_view address) { return address.starts_with("127.") || address == "::1"; }

std::expected<std::string, std::string> read_text_body(http::Request& raw, std::size_t limit) {
  auto body = raw.read_body(limit);
  if (!body) return body;
  // The body is read only up to limit, then refused unless it is valid UTF-8, so every route
  // receives text.
  if (!common::is_valid_utf8(*body)) return std::unexpected("request body is not valid UTF-8");
  return body;
}

// Pages of other sites in a browser on this machine may reach us under a name of theirs that they
// rebind to our address: names other than localhost are refused, and the kiosk's routes answer
// only loopback names. Guests' phones use the address we announce, an IP literal.
bool host_allowed(Access access, std::optional<std::string_view> host) {
  // A request without a Host header passes, and access is decided by the rules below alone.
  if (!host) return true;  // HTTP/1.0 clients; a browser always names the host
  return access == Access::loopback ? http::is_loopback_host(*host) : http::is_address_or_localhost(*host);
}

RouteResult run_route(const RouteEntry& entry, QueueServer& server, const GuestRequest& request) {
  try {
    // A std::exception from a route is logged with its method and path and answered as a 500
    // "internal error".
    return entry.route(server, request);
  } catch (const std::exception& error) {
    common::log_line("guest route " + request.method + " " + request.path + " failed: " + error.what());
    return std::unexpected(Refusal("internal error", 500));
  }
}

// Route, Host, access and rate limit come from the request head, before any body is read, so a
// refused request never holds its permit while a slow client sends a body.
RouteResult dispatch(QueueServer& server, http::Request& raw, GuestRequest& request) {
  const RouteEntry* entry = find_route(request.method, request.path);
  if (!entry) return std::unexpected("not found: " + request.method + " " + request.path);
  // The Host check comes before the access check, so a rebinding page is refused even on anyone
  // routes.
  if (!host_allowed(entry->access, raw.first_header("Host"))) return std::unexpected(Refusal("host not allowed", 403));
  switch (entry->access) {
    case Access::anyone:
      break;
    case Access::loopback:
      // Loopback is judged by the remote address alone.
      if (!request.loopback) return std::unexpected("forbidden");
      break;
    case Access::token: {
      const std::optional<std::string_view> token = raw.first_header("x-jl-token");
      // The token is checked before the rate limiter, so requests with no valid token never use up
      // the client's rate window.
      if (!token || !server.tokens().check(*token)) return std::unexpected("forbidden");
      if (!server.rate_limiter().allow(request.client_address)) return std::unexpected("rate limited");
      break;
    }
  }
  if (request.method == "POST") {
    // Only POST bodies are read, with the kiosk's limit for loopback routes and the guest limit
    // for all other POST routes.
    auto body = read_text_body(raw, entry->access == Access::loopback ? kiosk_body_limit : guest_body_limit);
    if (!body) return std::unexpected(body.error());
    request.body = std::move(*body);
  }
  return run_route(*entry, server, request);
}

void add_cors_headers(http::Response& response, std::optional<std::string_view> origin) {
  // CORS headers are added only for origins that http::is_allowed_local_origin accepts; other
  // origins get none.
  if (!origin || !http::is_allowed_local_origin(*origin)) return;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(*origin));
  response.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
  response.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
}

}  // namespace

http::Response json_response(const json& value) {
  http::Response response;
  response.headers.emplace_back("Content-Type", "application/json");
  // The body is compact JSON text.
  response.body = common::to_compact(value);
  return response;
}

http::Response bytes_response(std::string content_type, std::string bytes, bool cacheable) {
  http::Response response;
  response.headers.emplace_back("Content-Type", std::move(content_type));
  // Cacheable bytes may be kept publicly for an hour; all others are marked no-store.
  response.headers.emplace_back("Cache-Control", cacheable ? "public, max-age=3600" : "no-store");
  response.body = std::move(bytes);
  return response;
}

std::shared_ptr<QueueServer> QueueServer::start(std::shared_ptr<http::Server> listener, QueueServerConfig config) {
  // The server is shared before the listener starts, so the handler's raw pointer refers to a
  // fully built object.
  std::shared_ptr<QueueServer> server(new QueueServer(std::move(listener), std::move(config)));
  // The listener's threads end in stop(), which the destructor calls before the members go.
  server->listener_->start([raw = server.get()](http::Request& request) { return raw->handle(request); });
  return server;
}

QueueServer::QueueServer(std::shared_ptr<http::Server> listener, QueueServerConfig config)
    : listener_(std::move(listener)), config_(std::move(config)) {}

QueueServer::~QueueServer() { stop(); }

std::optional<NavConfig> QueueServer::nav_config() const {
  std::lock_guard lock(nav_mutex_);
  // Returns a copy made under the lock, so a concurrent set_nav_config never changes what a caller
  // is holding.
  return nav_;
}

void QueueServer::set_nav_config(NavConfig config) {
  std::lock_guard lock(nav_mutex_);
  nav_ = std::move(config);
}

std::string QueueServer::theme() const {
  std::lock_guard lock(theme_mutex_);
  // Returns a copy under the lock, as nav_config does.
  return theme_;
}

void QueueServer::set_theme(std::string declarations) {
  std::lock_guard lock(theme_mutex_);
  theme_ = std::move(declarations);
}

std::optional<std::filesystem::path> QueueServer::art_cache_dir() const {
  std::lock_guard lock(art_dir_mutex_);
  return art_dir_;
}

std::uint64_t QueueServer::art_cache_limit() const {
  std::lock_guard lock(art_dir_mutex_);
  return art_limit_;
}

void QueueServer::set_art_cache(std::filesystem::path dir, std::uint64_t disk_limit) {
  // The directory and its limit change together under one lock.
  std::lock_guard lock(art_dir_mutex_);
  art_dir_ = std::move(dir);
  art_limit_ = disk_limit;
}

http::Response QueueServer::handle(http::Request& raw) {
  // The Origin header is read first, so CORS headers are added to preflights and error answers as
  // well as successes.
  const std::optional<std::string_view> origin = raw.first_header("Origin");

  http::Response response;
  if (raw.method == "OPTIONS") {
    // A preflight gets 204 with no routing, Host or access check.
    response.status = 204;
  } else {
    GuestRequest request{.method = raw.method,
                         .loopback = is_loopback(raw.remote_address),
                         .client_address = raw.remote_address};
    if (const auto guest_id = raw.first_header("x-jl-guest")) request.guest_id = std::string(*guest_id);
    // The path is the target up to the first "?" and is not decoded here; the query after it is
    // parsed with decoded names.
    const std::size_t question = raw.target.find('?');
    request.path = raw.target.substr(0, question);
    if (question != std::string::npos) request.query = common::parse_query(std::string_view(raw.target).substr(question + 1), common::QueryNames::decoded);

    RouteResult result = dispatch(*this, raw, request);
    if (result) {
      response = std::move(*result);
    } else {
      // Every failure is answered as {"error": message} with the refusal's status.
      response = json_response({{"error", result.error().message}});
      response.status = result.error().status;
    }
  }
  add_cors_headers(response, origin);
  return response;
}

}  // namespace queue_server
