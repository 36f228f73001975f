// The two embedded servers of the process, each slot behind its own lock.
// Lock order: local_mutex before queue_mutex; never the other way round.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/json.hpp"
#include "local_server/local_server.hpp"
#include "queue_server/queue_server.hpp"

namespace shell {

struct ServerState {
  std::mutex local_mutex;
  std::shared_ptr<local_server::LocalServer> local;  // filled once by start_servers
  std::mutex queue_mutex;
  std::shared_ptr<queue_server::QueueServer> queue;  // filled once by start_servers, when it could start
};

// Where the servers listen. The kiosk always lets the system choose (0); the headless harness
// may fix ports for interface development.
struct ServerConfig {
  std::uint16_t local_port = 0;
  std::uint16_t queue_port = 0;
  local_server::BiosConfig bios;  // encyclopaedia services of the artist biographies
  bool allow_loopback_radio = false;  // let the radio relay fetch from this machine (tests only)
};

// Starts the local library server on 127.0.0.1 with its video cache and library index under the
// data directory, following changes in the music folder, then the guest queue server on 0.0.0.0 with its art cache there (not when the
// local server failed). Does nothing when already started; failures are logged and swallowed.
void start_servers(ServerState& state, const ServerConfig& config = {});

// "http://127.0.0.1:<port>", or "" when the local server is not running.
std::string local_base(ServerState& state);
// {"baseUrl": ..., "urls": [...]} of the guest server, or the empty form when it is not running.
common::ordered_json queue_info(ServerState& state);

}  // namespace shell
