// Full-screen control of the main window, and the watchdog that repeats the request for window
// managers that ignore one made before the window is mapped.
#pragma once
#include <gtk/gtk.h>

#include <expected>
#include <string>

namespace shell {

// Main thread only.
std::expected<void, std::string> set_fullscreen(GtkWindow* window, bool enabled);
// Main thread only. Fails while the window has no window-system window.
std::expected<bool, std::string> is_fullscreen(GtkWindow* window);

// From 800 ms after the call, asks up to 6 times (500 ms apart) whether window is full-screen and
// requests it again while it is not, then logs "post-map fullscreen state: Ok(true)" (or Ok(false),
// Err(...)). Runs on a thread of its own; the call does not wait. Main thread only.
void start_fullscreen_watchdog(GtkWindow* window);

}  // namespace shell
