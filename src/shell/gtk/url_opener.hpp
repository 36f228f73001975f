// Addresses outside the interface: opened in the system's default handler, never in the web view.
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <string>
#include <string_view>

namespace shell {

// The bridge command the interface uses to open an address externally; its argument is "url".
inline constexpr std::string_view open_url_command = "plugin:opener|open_url";

// True for http, https, mailto and tel addresses, the only ones handed to the desktop.
bool is_external_address(const std::string& uri);

// Opens an http, https, mailto or tel address in the default handler.
std::expected<void, std::string> open_external_address(GtkWindow* parent, const std::string& uri);

// Keeps the web view on the interface: other navigations are refused, and link clicks with
// target _blank or with Ctrl or Shift held open external addresses in the default handler.
void keep_navigation_inside(WebKitWebView* view, GtkWindow* window);

}  // namespace shell
