// The guest queue server on the local network: the relay's mailboxes, page tokens, rate windows,
// the kiosk's theme and Navidrome registration, and the dispatcher with its route table.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "http/message.hpp"
#include "http/server.hpp"
#include "queue_server/art_cache.hpp"
#include "queue_server/rate_limit.hpp"
#include "queue_server/refusal.hpp"
#include "queue_server/relay.hpp"
#include "queue_server/tokens.hpp"

namespace queue_server {

class QueueServer;

// The kiosk's Navidrome connection, held in memory only: never logged, never written.
struct NavConfig {
  std::string url;       // without trailing "/"
  std::string username;
  std::string password;
};

// The local library server as the guest server reaches it: over loopback HTTP on this port.
struct LocalLink {
  bool enabled = false;
  std::uint16_t port = 0;
};

// Start-time configuration.
struct QueueServerConfig {
  std::vector<std::string> guest_urls;  // "http://<address>:<port>/" at which phones reach the server
  LocalLink local;
};

// One request as a route sees it.
struct GuestRequest {
  std::string method;
  std::string path;                          // target up to the first "?", never decoded
  std::map<std::string, std::string> query;  // values decoded; a later name replaces an earlier one
  std::string body;                          // POST body (UTF-8 text); empty for other methods
  bool loopback = false;                     // client address 127.x.x.x or ::1
  std::string client_address;
  std::optional<std::string> guest_id;       // "X-JL-Guest": the id a guest page keeps for its phone
};

// Request body limits: the kiosk publishes its whole queue; a guest sends one song or control.
constexpr std::size_t kiosk_body_limit = 4 * 1024 * 1024;
constexpr std::size_t guest_body_limit = 16 * 1024;

// A route's answer, or its refusal (answered as {"error": text} with the refusal's status).
using RouteResult = std::expected<http::Response, Refusal>;
using Route = RouteResult (*)(QueueServer& server, const GuestRequest& request);

// 200, "application/json", compact text with object keys in ascending byte order.
http::Response json_response(const common::json& value);
// 200 with the bytes; "Cache-Control" "public, max-age=3600" when cacheable, else "no-store".
http::Response bytes_response(std::string content_type, std::string bytes, bool cacheable);

class QueueServer {
 public:
  // Wraps a bound listener and starts accepting; requests go to handle().
  static std::shared_ptr<QueueServer> start(std::shared_ptr<http::Server> listener, QueueServerConfig config);
  ~QueueServer();
  QueueServer(const QueueServer&) = delete;
  QueueServer& operator=(const QueueServer&) = delete;

  std::uint16_t port() const { return listener_->port(); }
  const std::vector<std::string>& guest_urls() const { return config_.guest_urls; }
  const LocalLink& local_link() const { return config_.local; }

  // Each of these copies in or out under its own lock.
  std::optional<NavConfig> nav_config() const;
  void set_nav_config(NavConfig config);
  std::string theme() const;
  void set_theme(std::string declarations);
  std::optional<std::filesystem::path> art_cache_dir() const;
  std::uint64_t art_cache_limit() const;
  void set_art_cache(std::filesystem::path dir, std::uint64_t disk_limit);

  Relay& relay() { return relay_; }
  PageTokens& tokens() { return tokens_; }
  RateLimiter& rate_limiter() { return rate_limiter_; }
  ArtCache& art_cache() { return art_cache_; }

  // The dispatcher: routing, Host and access rules (checked before any body is read), body
  // limits, error form and CORS.
  http::Response handle(http::Request& request);
  // Stops accepting and joins every thread (tests only).
  void stop() { listener_->stop(); }

 private:
  QueueServer(std::shared_ptr<http::Server> listener, QueueServerConfig config);

  std::shared_ptr<http::Server> listener_;
  const QueueServerConfig config_;
  Relay relay_;
  PageTokens tokens_;
  RateLimiter rate_limiter_;
  ArtCache art_cache_;

  mutable std::mutex nav_mutex_;
  std::optional<NavConfig> nav_;  // guarded by nav_mutex_
  mutable std::mutex theme_mutex_;
  std::string theme_;  // guarded by theme_mutex_
  mutable std::mutex art_dir_mutex_;
  std::optional<std::filesystem::path> art_dir_;  // guarded by art_dir_mutex_
  std::uint64_t art_limit_ = 0;                   // guarded by art_dir_mutex_
};

}  // namespace queue_server
