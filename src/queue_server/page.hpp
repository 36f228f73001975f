// The guest page: one self-contained HTML document filled in per request with a fresh page token
// and the kiosk's theme, and the logo it shows.
#pragma once
#include <string>
#include <string_view>

namespace queue_server {

// ":root{<declarations>}" for a theme that is not blank, else empty. "<" is written as a CSS
// escape, so the text can never end the style element it is embedded in.
std::string theme_css(std::string_view declarations);

// The page template with every "__JL_TOKEN__" replaced by token, then every "__JL_THEME__" by the
// theme's CSS. Inserted text is not searched for markers again.
std::string render_page(std::string_view token, std::string_view theme_declarations);

// Embedded at build time from page/guest.html and page/logo.png.
std::string_view guest_page_template();
std::string_view logo_png();

}  // namespace queue_server
