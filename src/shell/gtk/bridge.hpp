// The command bridge: the page posts {command, args} to window.webkit.messageHandlers.jivelantern
// and gets a promise of the answer.
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/commands.hpp"

namespace shell {

inline constexpr const char* bridge_handler_name = "jivelantern";

// Answers the page's commands: the opener command here, every other one through handle_command,
// on the main thread except the commands that runs_on_worker names, which answer from a worker pool. The context lives as long as manager.
void install_bridge(WebKitUserContentManager* manager, CommandContext context, GtkWindow* window);

}  // namespace shell
