/*
 * Checks the exact JavaScript text that bootstrap_script builds for the page. The text assigns the
 * local base URL, a native flag and the queue info object, in that order, and adds diagnostic
 * globals only when they are requested. Each expected string is compared whole, so spacing,
 * separators and the key order of ordered_json all matter. The empty case is fed by local_base and
 * queue_info of a ServerState whose servers were never started.
 */
#include "shell/bootstrap.hpp"

#include <gtest/gtest.h>

#include "shell/server_state.hpp"

namespace {

TEST(BootstrapScript, DefinesTheThreeGlobals) {
  common::ordered_json queue;
  queue["baseUrl"] = "http://127.0.0.1:5000";
  queue["urls"] = {"http://192.168.1.20:5000"};
  // ordered_json keeps baseUrl before urls in insertion order, and the exact expected text depends
  // on that order.
  EXPECT_EQ(shell::bootstrap_script("http://127.0.0.1:4000", queue),
            "window.__JL_LOCAL_BASE__ = \"http://127.0.0.1:4000\"; window.__JL_NATIVE__ = true; "
            "window.__JL_QUEUE_INFO__ = {\"baseUrl\":\"http://127.0.0.1:5000\",\"urls\":[\"http://192.168.1.20:5000\"]};");
}

// A default ServerState gives an empty base and a queue object whose baseUrl is empty and whose
// urls is an empty array, not null or a missing key.
TEST(BootstrapScript, NotRunningServersGiveEmptyValues) {
  shell::ServerState nothing_started;
  EXPECT_EQ(shell::bootstrap_script(shell::local_base(nothing_started), shell::queue_info(nothing_started)),
            "window.__JL_LOCAL_BASE__ = \"\"; window.__JL_NATIVE__ = true; "
            "window.__JL_QUEUE_INFO__ = {\"baseUrl\":\"\",\"urls\":[]};");
}

TEST(BootstrapScript, DiagnosticsAddTheirGlobalsOnlyWhenAskedFor) {
  const auto queue = common::ordered_json::object();
  const std::string plain = shell::bootstrap_script("", queue);
  EXPECT_EQ(plain.find("__JL_FRAME_STATS__"), std::string::npos);
  EXPECT_EQ(plain.find("__JL_AUDIO_LEVELS__"), std::string::npos);
  // Each option appends its own assignment after the plain script, separated by one space. With
  // both options set, frame stats come before audio levels.
  EXPECT_EQ(shell::bootstrap_script("", queue, {.frame_stats = true}), plain + " window.__JL_FRAME_STATS__ = true;");
  EXPECT_EQ(shell::bootstrap_script("", queue, {.audio_levels = true}), plain + " window.__JL_AUDIO_LEVELS__ = true;");
  EXPECT_EQ(shell::bootstrap_script("", queue, {.frame_stats = true, .audio_levels = true}),
            plain + " window.__JL_FRAME_STATS__ = true; window.__JL_AUDIO_LEVELS__ = true;");
}

TEST(BootstrapScript, EscapesTheLocalBaseAsAStringLiteral) {
  // The base is written as a JSON-style string literal, so the quote, backslash and newline become
  // escape sequences and cannot end the string early.
  const std::string script = shell::bootstrap_script("a\"b\\c\n", common::ordered_json::object());
  EXPECT_NE(script.find(R"("a\"b\\c\n")"), std::string::npos) << script;
}

}  // namespace
