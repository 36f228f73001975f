// The guest page as served: a working token, the kiosk's theme embedded so that it cannot break
// out of its style element, and the logo.
#include <gtest/gtest.h>

#include "guest_server.hpp"
#include "queue_server/page.hpp"

namespace {

using common::json;

// The text of the page's theme style element.
std::string theme_element(const std::string& page) {
  const std::string open = "<style id=\"jl-theme\">";
  const std::size_t start = page.find(open);
  if (start == std::string::npos) return "<missing>";
  const std::size_t end = page.find("</style>", start);
  return page.substr(start + open.size(), end - start - open.size());
}

TEST(GuestPage, IsServedWithItsMarkersFilledIn) {
  const auto server = guest_test::start_guest_server();
  const auto answer = guest_test::call(*server, "GET", "/?from=qr");
  EXPECT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(answer.body.find("__JL_"), std::string::npos);
  EXPECT_EQ(theme_element(answer.body), "");
  EXPECT_TRUE(answer.body.starts_with("<!doctype html>"));

  server->set_theme("--jade-400:#ff0000;--glow:none;");
  const std::string themed = guest_test::call(*server, "GET", "/").body;
  EXPECT_EQ(theme_element(themed), ":root{--jade-400:#ff0000;--glow:none;}");
  EXPECT_EQ(guest_test::call(*server, "GET", "/api/theme").body, R"({"css":":root{--jade-400:#ff0000;--glow:none;}"})");
  server->set_theme(" \n\t");
  EXPECT_EQ(theme_element(guest_test::call(*server, "GET", "/").body), "");
  EXPECT_EQ(guest_test::call(*server, "GET", "/api/theme").body, R"({"css":""})");
}

TEST(GuestPage, AHostileThemeStaysInsideItsStyleElement) {
  const std::string hostile = "--glow:x;</style><script>alert(1)</script><style>__JL_TOKEN__ __JL_THEME__";
  const std::string page = queue_server::render_page("0123abcd", hostile);
  EXPECT_EQ(theme_element(page), ":root{--glow:x;\\3c /style>\\3c script>alert(1)\\3c /script>\\3c style>__JL_TOKEN__ __JL_THEME__}");
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_NE(page.find("const TOKEN = \"0123abcd\""), std::string::npos);
  // The theme answer for the page's poll is the same text, so the page keeps its element.
  EXPECT_EQ(queue_server::theme_css(hostile), theme_element(page));
}

TEST(GuestPage, InsertsGuestAndSongTextsOnlyAsText) {
  // Titles, names and addedBy reach the page through the JSON API and are set with textContent;
  // no markup is ever built from strings.
  const std::string_view page = queue_server::guest_page_template();
  for (const char* sink : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval("}) {
    EXPECT_EQ(page.find(sink), std::string_view::npos) << sink;
  }
}

TEST(GuestPage, LogoIsAPngThatBrowsersMayKeepForAnHour) {
  const auto server = guest_test::start_guest_server();
  const auto answer = guest_test::call(*server, "GET", "/logo.png");
  EXPECT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.header("Content-Type"), "image/png");
  EXPECT_EQ(answer.header("Cache-Control"), "public, max-age=3600");
  EXPECT_TRUE(answer.body.starts_with("\x89PNG\r\n\x1a\n"));
  EXPECT_GT(answer.body.size(), 100u);
}

}  // namespace
