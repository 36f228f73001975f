#include "shell/server_state.hpp"

#include "common/log.hpp"
#include "shell/env.hpp"

namespace shell {

void start_servers(ServerState& state, const ServerConfig& config) {
  std::lock_guard local_lock(state.local_mutex);
  std::lock_guard queue_lock(state.queue_mutex);
  if (state.local) return;

  auto local = local_server::LocalServer::start("127.0.0.1", config.local_port);
  if (!local) {
    common::log_line("local library server FAILED to start: " + local.error());
    return;
  }
  common::log_line("local library server on http://127.0.0.1:" + std::to_string((*local)->port()));

  const std::filesystem::path video_cache = default_data_dir() / "video_cache";
  (*local)->set_video_cache_dir(video_cache);
  common::log_line("local video remux cache at " + video_cache.string());
  local_server::set_bios_config((*local)->bios(), config.bios);

  state.local = std::move(*local);
}

std::string local_base(ServerState& state) {
  std::lock_guard lock(state.local_mutex);
  return state.local ? "http://127.0.0.1:" + std::to_string(state.local->port()) : "";
}

common::ordered_json queue_info(ServerState& state) {
  std::lock_guard lock(state.queue_mutex);
  common::ordered_json info;
  info["baseUrl"] = "";
  info["urls"] = common::ordered_json::array();
  return info;
}

}  // namespace shell
