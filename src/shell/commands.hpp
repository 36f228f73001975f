// The interface's named commands: a plain function of (command, arguments), so every rule is
// testable without a display. The GTK bridge only carries calls and answers.
#pragma once
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "shell/credits_store.hpp"
#include "shell/operator_pin.hpp"
#include "shell/playback_store.hpp"
#include "shell/server_state.hpp"
#include "shell/update_checker.hpp"

namespace shell {

// What the commands may ask of the window they came from.
struct WindowControls {
  std::function<std::expected<void, std::string>(bool enabled)> set_fullscreen;
  // Blocks while the folder chooser is open; nothing when cancelled.
  std::function<std::optional<std::string>()> pick_music_folder;
};

struct CommandContext {
  std::shared_ptr<ServerState> servers;
  std::shared_ptr<CreditsStore> credits;
  WindowControls window;
  std::shared_ptr<UpdateManager> updates;
  std::shared_ptr<OperatorPin> operator_pin;
  std::shared_ptr<PlaybackStore> playback;
};

// The command's JSON answer, or an error text.
using CommandResult = std::expected<common::ordered_json, std::string>;

CommandResult handle_command(const CommandContext& context, std::string_view command,
                             const common::json& args);

// Commands that wait on the network run on a worker pool (they never touch the window); every
// other command runs on the main thread.
bool runs_on_worker(std::string_view command);

}  // namespace shell
