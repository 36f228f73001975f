/*
 * Fills the guest page template by plain text substitution: render_page replaces the token marker
 * and then the theme marker, and theme_css wraps the kiosk's declarations in a :root rule with
 * each "<" escaped.
 */
#include "queue_server/page.hpp"

#include "common/text.hpp"

namespace queue_server {
namespace {

std::string replace_all(std::string_view text, std::string_view marker, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  // Scanning resumes after each replacement, so inserted text is never searched again; the marker
  // must not be empty.
  for (std::size_t at; (at = text.find(marker)) != std::string_view::npos;) {
    out.append(text.substr(0, at)).append(replacement);
    text.remove_prefix(at + marker.size());
  }
  return out.append(text);
}

}  // namespace

std::string theme_css(std::string_view declarations) {
  // A blank or whitespace-only theme leaves the theme marker empty.
  if (common::trim(declarations).empty()) return "";
  // "\3c " is "<" to CSS, and no HTML parser ever sees a tag in it.
  return ":root{" + replace_all(declarations, "<", "\\3c ") + "}";
}

std::string render_page(std::string_view token, std::string_view theme_declarations) {
  const std::string with_token = replace_all(guest_page_template(), "__JL_TOKEN__", token);
  return replace_all(with_token, "__JL_THEME__", theme_css(theme_declarations));
}

}  // namespace queue_server
