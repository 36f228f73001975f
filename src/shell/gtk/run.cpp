/*
 * Starts the program in a fixed order: environment fixes first, then the shared stores and
 * servers, then GTK, one application window and the event loop. The playback session brackets the
 * loop. Startup carries the window's options into the activate handler and brings back any window
 * build failure, which run reports after the loop ends.
 */
#include "shell/gtk/run.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_config.hpp"
#include "common/log.hpp"
#include "shell/credits_store.hpp"
#include "shell/env.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/window.hpp"
#include "shell/operator_pin.hpp"
#include "shell/playback_store.hpp"
#include "shell/server_state.hpp"
#include "shell/update_checker.hpp"

namespace shell {
namespace {

struct Startup {
  MainWindowOptions window;
  // Set by on_activate when the window cannot be built, and checked by run after the loop returns.
  std::optional<std::string> window_error;
};

void on_activate(GtkApplication* application, gpointer data) {
  auto& startup = *static_cast<Startup*>(data);
  if (gtk_application_get_active_window(application)) return;  // only one window, ever
  if (auto built = set_up_main_window(application, startup.window); !built) {
    startup.window_error = built.error();
    // Quitting makes g_application_run return; run then turns the stored error into exit status 1.
    g_application_quit(G_APPLICATION(application));
  }
}

// A stop asked for (systemctl stop, Ctrl+C) ends the event loop like closing the window, so the
// next start knows it was not a crash.
gboolean quit_on_signal(gpointer application) {
  g_application_quit(G_APPLICATION(application));
  return G_SOURCE_REMOVE;
}

int fail(std::string_view message) {
  common::log_line(message);
  return 1;
}

}  // namespace

int run(int argc, char** argv) {
  // Changes the environment: before WebKit starts and before any other thread exists.
  apply_rendering_workaround();
  const std::vector<std::string_view> args(argv, argv + argc);
  const LaunchFlags flags = launch_flags(args);

  // Nothing is read or fetched until a command asks.
  auto updates = std::make_shared<UpdateManager>(default_data_dir() / "updates.json",
                                                 std::string(build_config::update_manifest_url),
                                                 std::string(build_config::app_version));
  auto servers = std::make_shared<ServerState>();
  start_servers(*servers);
  // The servers are started before the window options are built, because the base address and the
  // queue information are read from them here.
  std::string base = local_base(*servers);
  common::ordered_json queue = queue_info(*servers);
  auto credits = std::make_shared<CreditsStore>(default_data_dir() / "credits.json");
  auto operator_pin = std::make_shared<OperatorPin>(default_data_dir() / "operator_pin.json", pin_iterations, unix_now);
  auto playback = std::make_shared<PlaybackStore>(default_data_dir() / "playback.json",
                                                  default_data_dir() / "playback-position.json",
                                                  default_data_dir() / "running");

  if (!gtk_init_check(nullptr, nullptr)) return fail("error while running JiveLantern: cannot open the display");
  const std::string app_id(build_config::app_id);
  const GObjectPtr<GtkApplication> application{gtk_application_new(app_id.c_str(), G_APPLICATION_NON_UNIQUE)};
  // startup lives on this stack frame for as long as the loop runs, which keeps the pointer given
  // to the activate handler valid.
  Startup startup{.window = {.flags = flags,
                             .local_base = std::move(base),
                             .queue_info = std::move(queue),
                             .servers = std::move(servers),
                             .credits = std::move(credits),
                             .updates = std::move(updates),
                             .operator_pin = std::move(operator_pin),
                             .playback = playback}};
  g_signal_connect(application.get(), "activate", G_CALLBACK(on_activate), &startup);

  GError* raw_error = nullptr;
  if (!g_application_register(G_APPLICATION(application.get()), nullptr, &raw_error)) {
    const GErrorPtr error{raw_error};
    return fail(std::string("error while running JiveLantern: ") + error->message);
  }
  // The signal sources are added only after registration succeeds, and they attach to the default
  // main context that the loop runs.
  g_unix_signal_add(SIGTERM, quit_on_signal, application.get());
  g_unix_signal_add(SIGINT, quit_on_signal, application.get());
  playback->begin_session();
  // The command line is ours (launch flags); GApplication would refuse options it does not know.
  const int status = g_application_run(G_APPLICATION(application.get()), 0, nullptr);
  // end_session runs after every loop exit, including a window build failure, a signal or a
  // non-zero status.
  playback->end_session();
  // A window failure is reported before the loop status, so its message wins when both apply.
  if (startup.window_error) return fail("main window must build: " + *startup.window_error);
  if (status != 0) return fail("error while running JiveLantern: the event loop ended with status " + std::to_string(status));
  return 0;
}

}  // namespace shell
