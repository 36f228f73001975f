/*
 * Starts the two embedded servers at most once per ServerState and reports where they listen.
 * start_servers takes both slot locks in the header's order and starts the loopback library
 * server. It points that server's stores and caches at files under the data directory. It then
 * starts the guest queue server on all IPv4 interfaces, wired to the library server's port. The
 * local slot is filled only at the end, so a failed library start leaves both slots empty and a
 * later call tries again. local_base and queue_info each lock only their own slot and give an
 * empty form while it is empty.
 */
#include "shell/server_state.hpp"

#include "common/log.hpp"
#include "queue_server/addresses.hpp"
#include "shell/env.hpp"

namespace shell {
namespace {

constexpr std::uint64_t art_cache_budget = 268435456;  // 256 MiB of cached covers on disk

// The guest queue server on all IPv4 interfaces, reaching the local server on local_port; null
// when it cannot listen.
std::shared_ptr<queue_server::QueueServer> start_guest_server(std::uint16_t local_port, std::uint16_t port) {
  auto listener = http::Server::bind("0.0.0.0", port);
  if (!listener) {
    common::log_line("guest queue server FAILED to start: " + listener.error());
    return nullptr;
  }
  // Port 0 lets the system choose a free port, so the port to advertise is read back from the
  // bound listener rather than taken from the argument.
  const std::uint16_t bound_port = (*listener)->port();
  queue_server::QueueServerConfig config{
      .guest_urls = queue_server::guest_urls(queue_server::interface_ipv4_addresses(), bound_port),
      .local = {.enabled = true, .port = local_port},
  };
  auto guest = queue_server::QueueServer::start(std::move(*listener), std::move(config));
  common::log_line("guest queue server on http://127.0.0.1:" + std::to_string(bound_port));

  const std::filesystem::path art_cache = default_data_dir() / "art-cache";
  std::error_code ignored;  // the art cache reports a missing directory when it writes
  std::filesystem::create_directories(art_cache, ignored);
  guest->set_art_cache(art_cache, art_cache_budget);
  common::log_line("cover art cache at " + art_cache.string());
  return guest;
}

}  // namespace

void start_servers(ServerState& state, const ServerConfig& config) {
  std::lock_guard local_lock(state.local_mutex);
  std::lock_guard queue_lock(state.queue_mutex);
  // Both locks stay held for the whole start, so a reader waiting on either slot sees either
  // nothing or the finished result, never a local server whose guest server is still undecided.
  if (state.local) return;

  auto local = local_server::LocalServer::start("127.0.0.1", config.local_port);
  if (!local) {
    common::log_line("local library server FAILED to start: " + local.error());
    // Returning here leaves both slots empty: the guest server needs the local port, so it is not
    // started, and a later call retries both.
    return;
  }
  common::log_line("local library server on http://127.0.0.1:" + std::to_string((*local)->port()));

  const std::filesystem::path star_file = local_server::star_file_path(default_data_dir());
  local_server::open_star_store((*local)->stars(), star_file);
  common::log_line("local star DB at " + star_file.string());

  const std::filesystem::path video_cache = default_data_dir() / "video_cache";
  (*local)->set_video_cache_dir(video_cache);
  common::log_line("local video remux cache at " + video_cache.string());
  const std::filesystem::path library_index = default_data_dir() / "library-index";
  (*local)->set_library_index_file(library_index);
  common::log_line("local library index at " + library_index.string());
  (*local)->set_loudness_cache_file(default_data_dir() / "loudness-cache.json");
  (*local)->watch_library();
  local_server::set_bios_config((*local)->bios(), config.bios);
  (*local)->set_radio_loopback_allowed(config.allow_loopback_radio);

  // A null guest server leaves queue empty while local is filled, so every later call returns at
  // the check above and the guest server is not retried.
  state.queue = start_guest_server((*local)->port(), config.queue_port);
  state.local = std::move(*local);
}

std::string local_base(ServerState& state) {
  std::lock_guard lock(state.local_mutex);
  return state.local ? "http://127.0.0.1:" + std::to_string(state.local->port()) : "";
}

common::ordered_json queue_info(ServerState& state) {
  std::lock_guard lock(state.queue_mutex);
  common::ordered_json info;
  info["baseUrl"] = state.queue ? "http://127.0.0.1:" + std::to_string(state.queue->port()) : "";
  info["urls"] = state.queue ? common::ordered_json(state.queue->guest_urls()) : common::ordered_json::array();
  return info;
}

}  // namespace shell
