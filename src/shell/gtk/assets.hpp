// The embedded kiosk interface, served to the web view from the jivelantern:// scheme.
#pragma once
#include <webkit2/webkit2.h>

#include <expected>
#include <string>
#include <string_view>

namespace shell {

inline constexpr const char* asset_scheme = "jivelantern";
// The page's one address. Its origin keys all of the page's storage and is on both servers'
// allow-lists, so the host never changes.
inline constexpr std::string_view interface_uri = "jivelantern://localhost/";

// Enforced twice: as the web view's default policy and as a header on every asset response.
inline constexpr const char* content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: http: https:; media-src 'self' http: https:; font-src 'self' data:; "
    "connect-src 'self' http://127.0.0.1:* http: https:; object-src 'none'; base-uri 'none'";

// Serves the embedded assets on the jivelantern scheme of context. Fails when the bundle has no
// index.html (a broken build).
std::expected<void, std::string> register_asset_scheme(WebKitWebContext* context);

// The MIME type the web view needs for an asset (module scripts are refused without a JavaScript type).
std::string_view content_type_for(std::string_view path);

}  // namespace shell
