// The one application window ("main") with the kiosk interface.
#pragma once
#include <gtk/gtk.h>

#include <expected>
#include <memory>
#include <string>

#include "common/json.hpp"
#include "shell/credits_store.hpp"
#include "shell/env.hpp"
#include "shell/operator_pin.hpp"
#include "shell/playback_store.hpp"
#include "shell/server_state.hpp"
#include "shell/update_checker.hpp"

namespace shell {

struct MainWindowOptions {
  LaunchFlags flags;
  std::string local_base;         // "" when the local server is not running
  common::ordered_json queue_info;  // {"baseUrl", "urls"}
  std::shared_ptr<ServerState> servers;
  std::shared_ptr<CreditsStore> credits;
  std::shared_ptr<UpdateManager> updates;
  std::shared_ptr<OperatorPin> operator_pin;
  std::shared_ptr<PlaybackStore> playback;
};

// Builds and shows the window, applies JIVELANTERN_WIDTH and JIVELANTERN_HEIGHT and the launch
// flags, and starts the full-screen watchdog when a flag asks for full screen. Main thread only.
std::expected<void, std::string> set_up_main_window(GtkApplication* application, const MainWindowOptions& options);

}  // namespace shell
