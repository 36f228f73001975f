/*
 * Starts the HTTP server with every request sent to handle, and owns the library state and
 * watcher. stop() shuts down in an order: the HTTP server first, so no request starts a scan, then
 * the watcher, which can start rescans, then a wait for the running scan, which restarts the
 * loudness job, and only then the loudness job. The setters store the video cache folder or the
 * scan settings, each under its own mutex.
 */
#include "local_server/local_server.hpp"

namespace local_server {

std::expected<std::shared_ptr<LocalServer>, std::string> LocalServer::start(const std::string& address,
                                                                            std::uint16_t port) {
  auto server = http::Server::bind(address, port);
  if (!server) return std::unexpected(server.error());
  std::shared_ptr<LocalServer> local(new LocalServer(std::move(*server)));
  // The HTTP server's threads end in stop(), which the destructor calls before the members go.
  local->server_->start([raw = local.get()](http::Request& request) { return raw->handle(request); });
  return local;
}

LocalServer::LocalServer(std::shared_ptr<http::Server> server) : server_(std::move(server)) {}

LocalServer::~LocalServer() { stop(); }

void LocalServer::stop() {
  server_->stop();
  watcher_.reset();
  // A scan installing a library restarts loudness_job, so the scan has to end before the job is
  // stopped.
  wait_for_scan(*library_);
  library_->loudness_job.stop();
}

void LocalServer::set_video_cache_dir(std::filesystem::path dir) {
  std::lock_guard lock(library_->video_cache_mutex);
  library_->video_cache_dir = std::move(dir);
}

void LocalServer::watch_library(WatchTiming timing) {
  watcher_ = std::make_unique<LibraryWatcher>(library_, timing);
}

void LocalServer::set_library_index_file(std::filesystem::path file) {
  std::lock_guard lock(library_->scan_config_mutex);
  library_->scan_config.index_file = std::move(file);
}

void LocalServer::set_loudness_cache_file(std::filesystem::path file) {
  std::lock_guard lock(library_->scan_config_mutex);
  library_->scan_config.loudness_cache_file = std::move(file);
}

}  // namespace local_server
