/*
 * Keeps the web view on the interface's own pages and hands chosen external links to the desktop.
 * on_decide_policy allows only in-place navigation under interface_uri and refuses everything
 * else. For links asked to open elsewhere, it passes permitted schemes to open_external_address,
 * the same launcher the bridge's open command uses.
 */
#include "shell/gtk/url_opener.hpp"

#include <array>
#include <string_view>

#include "common/log.hpp"
#include "shell/gtk/assets.hpp"
#include "shell/gtk/glib_ptr.hpp"

namespace shell {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer window) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's default handling
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool link_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const bool modified = (webkit_navigation_action_get_modifiers(action) & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
  // A link counts as meant for elsewhere when it asks for a new window or is clicked with Ctrl or
  // Shift. For example, a Ctrl-click on an https link is opened outside, while a plain click on it
  // is simply refused.
  const bool wants_elsewhere = link_click && (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || modified);

  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !wants_elsewhere && uri.starts_with(interface_uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Every other navigation is refused in the view, including plain link clicks to outside pages
  // and new windows of any kind.
  webkit_policy_decision_ignore(decision);
  if (wants_elsewhere && is_external_address(uri)) {
    if (auto opened = open_external_address(GTK_WINDOW(window), uri); !opened) {
      common::log_line("could not open a link in the default handler: " + opened.error());
    }
  }
  return TRUE;
}

}  // namespace

bool is_external_address(const std::string& uri) {
  static constexpr std::array<const char*, 4> schemes{"http", "https", "mailto", "tel"};
  const GCharPtr scheme{g_uri_parse_scheme(uri.c_str())};
  // A text with no scheme, such as a relative path, is not external.
  if (!scheme) return false;
  for (const char* allowed : schemes) {
    // The comparison ignores ASCII case, so "HTTPS" and "Mailto" also match.
    if (g_ascii_strcasecmp(scheme.get(), allowed) == 0) return true;
  }
  return false;
}

std::expected<void, std::string> open_external_address(GtkWindow* parent, const std::string& uri) {
  if (!is_external_address(uri)) return std::unexpected("only http, https, mailto and tel addresses can be opened");
  // Launched directly rather than through gtk_show_uri_on_window, which reports success even when
  // no application handles the address.
  const GObjectPtr<GdkAppLaunchContext> context{
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(parent)))};
  GError* raw_error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), &raw_error)) {
    const GErrorPtr error{raw_error};
    return std::unexpected(error->message);
  }
  return {};
}

void keep_navigation_inside(WebKitWebView* view, GtkWindow* window) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), window);
}

}  // namespace shell
