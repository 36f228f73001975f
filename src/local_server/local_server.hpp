// The local library server: the music library, its indexes and the HTTP dispatcher on loopback.
#pragma once
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "http/message.hpp"
#include "http/server.hpp"
#include "local_server/art_scaled.hpp"
#include "local_server/bios.hpp"
#include "local_server/browse_index.hpp"
#include "local_server/library.hpp"
#include "local_server/library_watch.hpp"
#include "local_server/stars.hpp"

namespace local_server {

class LocalServer : public std::enable_shared_from_this<LocalServer> {
 public:
  // Binds address:port (0 = chosen by the system) and starts accepting.
  static std::expected<std::shared_ptr<LocalServer>, std::string> start(const std::string& address,
                                                                        std::uint16_t port);
  ~LocalServer();

  std::uint16_t port() const { return server_->port(); }
  const std::shared_ptr<LibraryState>& library() const { return library_; }
  void set_video_cache_dir(std::filesystem::path dir);
  // Where scans keep the tags they read, so that the next scan reads only new or changed files.
  void set_library_index_file(std::filesystem::path file);
  // Where the loudness of songs without loudness tags is kept once measured; without one, after
  // each scan nothing is measured.
  void set_loudness_cache_file(std::filesystem::path file);
  // From now on, rescans the library's folder by itself when files in it change. Call once,
  // before serving.
  void watch_library(WatchTiming timing = {});
  BioState& bios() { return bios_; }
  ArtCache& art_cache() { return art_cache_; }
  ScaledArt& scaled_art() { return scaled_art_; }
  BrowseIndexCache& browse_index() { return library_->browse_index; }
  StarStore& stars() { return stars_; }
  // Lets the radio relay fetch stations on loopback addresses. Off by default; tests turn it on
  // to put local servers in the place of stations.
  void set_radio_loopback_allowed(bool allowed) { radio_loopback_allowed_ = allowed; }
  bool radio_loopback_allowed() const { return radio_loopback_allowed_; }
  // Stops accepting and joins every thread (tests only).
  void stop();

  // The dispatcher: routes one request and gives the answer.
  http::Response handle(http::Request& request);

 private:
  explicit LocalServer(std::shared_ptr<http::Server> server);

  std::shared_ptr<http::Server> server_;
  std::shared_ptr<LibraryState> library_ = std::make_shared<LibraryState>();
  std::unique_ptr<LibraryWatcher> watcher_;  // set once by watch_library
  BioState bios_;  // biography settings and cache
  ArtCache art_cache_;
  ScaledArt scaled_art_;
  // Lock order: the library, then its browse index, then the star store.
  StarStore stars_;
  std::atomic<bool> radio_loopback_allowed_{false};
};

}  // namespace local_server
