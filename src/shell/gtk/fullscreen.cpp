/*
 * Sets and reads the main window's full-screen state on the main thread. A detached watchdog
 * thread uses call_on_main_thread to check that state and to repeat the request.
 */
#include "shell/gtk/fullscreen.hpp"

#include <chrono>
#include <exception>
#include <thread>

#include "common/log.hpp"
#include "shell/gtk/main_thread.hpp"

namespace shell {
namespace {

using namespace std::chrono_literals;

std::string describe(const std::expected<bool, std::string>& state) {
  if (!state) return "Err(" + state.error() + ")";
  return *state ? "Ok(true)" : "Ok(false)";
}

void watch_fullscreen(GtkWindow* window) {
  const auto ask = [window] { return call_on_main_thread([window] { return is_fullscreen(window); }); };
  std::this_thread::sleep_for(800ms);
  for (int attempt = 0; attempt < 6; ++attempt) {
    // An error, such as a window not yet realized, counts as not full-screen and triggers another
    // request.
    if (const auto state = ask(); state && *state) break;
    call_on_main_thread([window] { (void)set_fullscreen(window, true); });
    std::this_thread::sleep_for(500ms);
  }
  // The state is asked once more after the last wait, so the log shows the outcome of the final
  // request.
  common::log_line("post-map fullscreen state: " + describe(ask()));
}

}  // namespace

std::expected<void, std::string> set_fullscreen(GtkWindow* window, bool enabled) {
  if (enabled) {
    gtk_window_fullscreen(window);
  } else {
    gtk_window_unfullscreen(window);
  }
  return {};
}

std::expected<bool, std::string> is_fullscreen(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (!native) return std::unexpected("the window is not realized");
  return (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

void start_fullscreen_watchdog(GtkWindow* window) {
  // The extra reference keeps the window alive while the thread sleeps; MainThreadRef releases it
  // on the main loop.
  std::thread([window = MainThreadRef<GtkWindow>(GTK_WINDOW(g_object_ref(window)))] {
    try {
      watch_fullscreen(window.get());
    } catch (const std::exception& error) {
      common::log_line(std::string("fullscreen watchdog failed: ") + error.what());
    }
  }).detach();
}

}  // namespace shell
