// The web view that shows the kiosk interface.
#pragma once
#include <webkit2/webkit2.h>

#include <expected>
#include <filesystem>
#include <string>

namespace shell {

// A web view (floating reference, for a container to sink) with persistent storage under
// data_dir/webview and data_dir/webview-cache, autoplay allowed, the content security policy,
// console messages on standard error, the embedded assets on the jivelantern scheme and
// bootstrap_script run in the top frame before any page script. Nothing is loaded yet.
std::expected<WebKitWebView*, std::string> create_web_view(const std::filesystem::path& data_dir,
                                                           const std::string& bootstrap_script);

}  // namespace shell
