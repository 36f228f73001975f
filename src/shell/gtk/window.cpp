/*
 * Builds the one application window: it sizes it, pins it to a monitor on a kiosk or full-screen
 * launch, creates the web view with the bootstrap script, connects the command bridge and the
 * navigation guard, then loads the interface. set_up_main_window first calls build_window, then
 * applies the environment size overrides and the launch flags, and only then shows the window and
 * starts the full-screen watchdog. If the web view cannot be created, the half-built window is
 * destroyed and the error is passed up.
 */
#include "shell/gtk/window.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "shell/bootstrap.hpp"
#include "shell/commands.hpp"
#include "shell/gtk/assets.hpp"
#include "shell/gtk/bridge.hpp"
#include "shell/gtk/folder_picker.hpp"
#include "shell/gtk/fullscreen.hpp"
#include "shell/gtk/url_opener.hpp"
#include "shell/gtk/web_view.hpp"

namespace shell {
namespace {

constexpr int default_width = 1280;
constexpr int default_height = 800;
constexpr int minimum_width = 800;
constexpr int minimum_height = 600;

// Without a window manager (a bare X server) a full-screen request does nothing, so a window that
// starts full-screen also starts at 0,0 with the monitor's size.
void cover_monitor(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Falls back to the first monitor when none is marked primary.
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  // With no monitor at all, the window keeps its 1280×800 default.
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  gtk_window_move(window, area.x, area.y);
  gtk_window_set_default_size(window, area.width, area.height);
}

std::expected<GtkWindow*, std::string> build_window(GtkApplication* application, const MainWindowOptions& options) {
  auto* window = GTK_WINDOW(gtk_application_window_new(application));
  gtk_window_set_role(window, "main");
  gtk_window_set_title(window, "JiveLantern");
  gtk_window_set_default_size(window, default_width, default_height);
  gtk_widget_set_size_request(GTK_WIDGET(window), minimum_width, minimum_height);
  // Runs after the default size above, so on a kiosk or full-screen launch the monitor's size
  // replaces 1280×800.
  if (options.flags.kiosk || options.flags.fullscreen) cover_monitor(window);

  const PageDiagnostics diagnostics{.frame_stats = env_flag("JIVELANTERN_FRAME_STATS"),
                                    .audio_levels = env_flag("JIVELANTERN_AUDIO_LEVELS")};
  // The two diagnostics flags are read from the environment once, when the window is built, and
  // passed to the bootstrap script.
  auto view = create_web_view(default_data_dir(), bootstrap_script(options.local_base, options.queue_info, diagnostics));
  if (!view) {
    // gtk_application_window_new already tied the window to the application, so it is destroyed
    // here rather than left behind.
    gtk_widget_destroy(GTK_WIDGET(window));
    return std::unexpected(view.error());
  }
  // The bridge reaches the window only through these two callbacks, each capturing the window
  // pointer.
  const WindowControls controls{
      .set_fullscreen = [window](bool enabled) { return set_fullscreen(window, enabled); },
      .pick_music_folder = [window] { return pick_music_folder(window); },
  };
  install_bridge(webkit_web_view_get_user_content_manager(*view),
                 CommandContext{.servers = options.servers,
                                .credits = options.credits,
                                .window = controls,
                                .updates = options.updates,
                                .operator_pin = options.operator_pin,
                                .playback = options.playback},
                 window);
  // Connected before the first load, so that load already goes through the navigation rules.
  keep_navigation_inside(*view, window);
  // The container takes the web view's floating reference.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(*view));
  webkit_web_view_load_uri(*view, std::string(interface_uri).c_str());
  return window;
}

// GTK refuses a size of 0, and X11 windows cannot exceed 32767 pixels.
int window_extent(std::uint32_t value) { return static_cast<int>(std::clamp<std::uint32_t>(value, 1, 32767)); }

// The inner size in physical pixels.
std::pair<int, int> physical_size(GtkWindow* window) {
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  // Logical size times scale: a 1280×800 window at scale 2 gives 2560×1600.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  return {width * scale, height * scale};
}

// Width first, then height; each step keeps the other side as the window reports it.
void apply_size_overrides(GtkWindow* window) {
  // The value goes through window_extent, so 0 becomes 1 and 40000 becomes 32767.
  if (const auto width = env_window_dimension("JIVELANTERN_WIDTH")) {
    gtk_window_resize(window, window_extent(*width), physical_size(window).second);
  }
  if (const auto height = env_window_dimension("JIVELANTERN_HEIGHT")) {
    gtk_window_resize(window, physical_size(window).first, window_extent(*height));
  }
}

}  // namespace

std::expected<void, std::string> set_up_main_window(GtkApplication* application, const MainWindowOptions& options) {
  const auto window = build_window(application, options);
  if (!window) return std::unexpected(window.error());
  // Overrides come after build_window, so on a kiosk launch they replace, for each side given, the
  // monitor size cover_monitor set.
  apply_size_overrides(*window);
  if (options.flags.kiosk) {
    (void)set_fullscreen(*window, true);
    gtk_window_set_keep_above(*window, TRUE);
  } else if (options.flags.fullscreen) {
    (void)set_fullscreen(*window, true);
  }
  // Also shows the web view added as the window's child.
  gtk_widget_show_all(GTK_WIDGET(*window));
  if (options.flags.kiosk || options.flags.fullscreen) start_fullscreen_watchdog(*window);
  return {};
}

}  // namespace shell
