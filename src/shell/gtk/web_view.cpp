#include "shell/gtk/web_view.hpp"

#include "common/log.hpp"
#include "shell/gtk/assets.hpp"
#include "shell/gtk/glib_ptr.hpp"

namespace shell {
namespace {

// The web process releases caches once it holds a third of this (its default is the machine's
// memory, up to 3 GB): a kiosk runs for days beside its own servers.
constexpr unsigned web_process_memory_limit_mb = 600;

GObjectPtr<WebKitWebContext> create_context(const std::filesystem::path& data_dir) {
  const std::string data = (data_dir / "webview").string();
  const std::string cache = (data_dir / "webview-cache").string();
  const GObjectPtr<WebKitWebsiteDataManager> data_manager{webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr)};
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, web_process_memory_limit_mb);
  GObjectPtr<WebKitWebContext> context{WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT,                 //
                                                                       "website-data-manager", data_manager.get(),  //
                                                                       "memory-pressure-settings", pressure,        //
                                                                       nullptr))};
  webkit_memory_pressure_settings_free(pressure);
  // The page is the kiosk's own and its covers come from its own server, which answers again in a
  // millisecond: no cache of decoded pages and resources beyond what is on screen.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

GObjectPtr<WebKitUserContentManager> create_content_manager(const std::string& bootstrap_script) {
  GObjectPtr<WebKitUserContentManager> manager{webkit_user_content_manager_new()};
  WebKitUserScript* script =
      webkit_user_script_new(bootstrap_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager.get(), script);
  webkit_user_script_unref(script);
  return manager;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      common::log_line("web process crashed");
      break;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      common::log_line("web process exceeded its memory limit");
      break;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      break;
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer) {
  // Navigations refused by policy or replaced by another load end here too; they are not failures.
  if (!g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
      !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    common::log_line(std::string("the interface failed to load: ") + error->message);
  }
  return FALSE;
}

}  // namespace

std::expected<WebKitWebView*, std::string> create_web_view(const std::filesystem::path& data_dir,
                                                           const std::string& bootstrap_script) {
  const GObjectPtr<WebKitWebContext> context = create_context(data_dir);
  if (auto registered = register_asset_scheme(context.get()); !registered) {
    return std::unexpected(registered.error());
  }
  const GObjectPtr<WebKitUserContentManager> content = create_content_manager(bootstrap_script);
  // Audio must start without a tap (queued songs, guests' additions, Auto DJ).
  const GObjectPtr<WebKitWebsitePolicies> policies{
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr)};
  // Page console messages, CSP and CORS refusals included, go to standard error as "CONSOLE ..." lines.
  const GObjectPtr<WebKitSettings> settings{
      webkit_settings_new_with_settings("enable-write-console-messages-to-stdout", TRUE, nullptr)};

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                                      //
                                            "web-context", context.get(),                              //
                                            "user-content-manager", content.get(),                     //
                                            "website-policies", policies.get(),                        //
                                            "settings", settings.get(),                                //
                                            "default-content-security-policy", content_security_policy,  //
                                            nullptr));
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  return view;
}

}  // namespace shell
