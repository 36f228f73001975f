/*
 * Drives shell::handle_command through a fixture whose CommandContext holds a fresh ServerState, a
 * CreditsStore in a temp dir, and window callbacks that record into test fields. Each command
 * answers an expected value, which is either a JSON result or an error string. The tests cover
 * answers before and after start_servers, credit changes and failed saves, and argument checks
 * that must reject a call before any state changes. They also cover guest queue server commands,
 * whose effects are then read back over HTTP from the running server.
 */
#include "shell/commands.hpp"

#include <gtest/gtest.h>

#include "http/client.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using common::json;
using common::ordered_json;

class CommandsTest : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  std::optional<bool> fullscreen_request;
  std::optional<std::string> folder_choice;
  // Members are initialised in declaration order, so dir already exists when the credits path is
  // built. set_fullscreen records every request but fails only when turning fullscreen on, which
  // lets one test see both the success path and the error path.
  shell::CommandContext context{
      .servers = std::make_shared<shell::ServerState>(),
      .credits = std::make_shared<shell::CreditsStore>(dir.path() / "credits.json"),
      .window = {
          .set_fullscreen = [this](bool on) -> std::expected<void, std::string> {
            fullscreen_request = on;
            if (on) return std::unexpected("no window system");
            return {};
          },
          .pick_music_folder = [this] { return folder_choice; },
      },
  };

  shell::CommandResult call(std::string_view command, const json& args = json::object()) {
    return shell::handle_command(context, command, args);
  }
};

TEST_F(CommandsTest, ShellCommandsAnswerTheirValues) {
  EXPECT_EQ(call("app_version"), ordered_json("3.0.130"));
  test_support::ScopedEnv env;
  env.set("HOME", "/home/venue");
  // Before start_servers, local_library_info reports an empty base, port 0 and not ready, with
  // home taken from HOME.
  EXPECT_EQ(call("local_library_info")->dump(), R"({"baseUrl":"","port":0,"ready":false,"home":"/home/venue"})");

  shell::start_servers(*context.servers);
  const auto info = call("local_library_info");
  const unsigned port = (*info)["port"];
  EXPECT_GT(port, 0u);
  EXPECT_EQ((*info)["baseUrl"], "http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ((*info)["ready"], true);

  // pick_music_folder answers null while the callback gives no folder, and the chosen path once it
  // does.
  EXPECT_EQ(call("pick_music_folder"), ordered_json(nullptr));
  folder_choice = "/media/music";
  EXPECT_EQ(call("pick_music_folder"), ordered_json("/media/music"));

  EXPECT_EQ(call("set_fullscreen", {{"enabled", false}}), ordered_json(nullptr));
  EXPECT_EQ(fullscreen_request, false);
  // The callback's error text comes back unchanged as the command's error.
  EXPECT_EQ(call("set_fullscreen", {{"enabled", true}}).error(), "no window system");
}

TEST_F(CommandsTest, CreditsCommandsAnswerTheStoredState) {
  EXPECT_EQ(call("credits_get_state")->dump(), R"({"coins":0,"bank":0,"songs":0,"integrity":false})");
  // An extra key such as "ignored" is not an error. After that, spending 5 with a bank of 3 leaves
  // the bank at 0 while coins stay at 3.
  EXPECT_EQ(call("credits_add_pulse", {{"amount", 3}, {"ignored", "x"}})->dump(),
            R"({"coins":3,"bank":3,"songs":0,"integrity":true})");
  EXPECT_EQ(call("credits_spend", {{"amount", 5}})->dump(), R"({"coins":3,"bank":0,"songs":0,"integrity":true})");
  EXPECT_EQ(call("credits_record_song")->dump(), R"({"coins":3,"bank":0,"songs":1,"integrity":true})");
  call("credits_add_pulse", {{"amount", 2}});
  // reset_bank zeroes only the bank: coins are 3 + 2 = 5 and songs stay at 1.
  EXPECT_EQ(call("credits_reset_bank")->dump(), R"({"coins":5,"bank":0,"songs":1,"integrity":true})");
}

TEST_F(CommandsTest, CreditsThatCannotBeSavedAnswerAnError) {
  // A directory where the file should be: the rename over it fails even for root.
  std::filesystem::create_directories(dir.path() / "credits.json" / "inside");
  // Every writing command must fail with the same prefix instead of answering a changed state.
  for (const auto& [command, args] : {std::pair<std::string, json>{"credits_add_pulse", {{"amount", 1}}},
                                      {"credits_spend", {{"amount", 1}}},
                                      {"credits_record_song", json::object()},
                                      {"credits_reset_bank", json::object()}}) {
    const auto result = call(command, args);
    ASSERT_FALSE(result.has_value()) << command << " answered " << result->dump();
    EXPECT_TRUE(result.error().starts_with("Credits could not be saved: ")) << result.error();
  }
}

TEST_F(CommandsTest, BadCallsFailBeforeTouchingState) {
  // Missing, negative, fractional and string amounts, a non-boolean or missing flag, and arguments
  // that are not an object.
  const std::pair<std::string, json> bad_calls[] = {
      {"credits_spend", json::object()},
      {"credits_spend", {{"amount", -1}}},
      {"credits_add_pulse", {{"amount", 1.5}}},
      {"credits_add_pulse", {{"amount", "2"}}},
      {"set_fullscreen", {{"enabled", "yes"}}},
      {"set_fullscreen", json::object()},
      {"credits_add_pulse", json::array({1})},
  };
  for (const auto& [command, args] : bad_calls) {
    const auto result = call(command, args);
    ASSERT_FALSE(result.has_value()) << command << " " << args.dump();
    // Each error names its command, so a failure can be traced to the call that caused it.
    EXPECT_NE(result.error().find(command), std::string::npos) << result.error();
  }
  EXPECT_NE(call("credits_spend").error().find("\"amount\""), std::string::npos);
  EXPECT_EQ(call("no_such_command").error(), "unknown command: no_such_command");
  // The window callback was never reached and no credits file was written, so every rejection
  // happened before any side effect.
  EXPECT_FALSE(fullscreen_request.has_value());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "credits.json"));
}

TEST_F(CommandsTest, GuestServerStartsWithTheLocalServerAndItsCommandsReachIt) {
  // Before the servers start, queue info is empty and registration fails, yet set_theme still
  // answers null.
  EXPECT_EQ(call("queue_server_info")->dump(), R"({"baseUrl":"","urls":[]})");
  const json navidrome = {{"url", "http://nd.lan:4533//"}, {"username", "kiosk"}, {"password", ""}};
  EXPECT_EQ(call("queue_register_navidrome", navidrome).error(), "Guest queue server is not running.");
  EXPECT_EQ(call("set_theme", {{"vars", "--jade-400:#f00;"}}), ordered_json(nullptr));

  test_support::ScopedEnv env;
  // The data-dir variable places the art cache inside the temp dir, and stderr is captured so the
  // startup log lines can be checked.
  env.set("JIVELANTERN_DATA_DIR", dir.path().string());
  testing::internal::CaptureStderr();
  shell::start_servers(*context.servers);
  const std::string log = testing::internal::GetCapturedStderr();

  const ordered_json info = *call("queue_server_info");
  // The answer has exactly two keys, with baseUrl first.
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info.begin().key(), "baseUrl");
  const std::string base = info["baseUrl"];
  ASSERT_TRUE(base.starts_with("http://127.0.0.1:")) << base;
  // The guest server runs on its own port, distinct from the local library server.
  EXPECT_NE(base, shell::local_base(*context.servers));
  for (const auto& url : info["urls"]) {
    // Each listed URL must end with the guest server's port followed by a slash.
    EXPECT_TRUE(url.get<std::string>().ends_with(":" + base.substr(base.rfind(':') + 1) + "/")) << url;
  }
  EXPECT_NE(log.find("[jivelantern] guest queue server on " + base + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[jivelantern] cover art cache at " + (dir.path() / "art-cache").string() + "\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "art-cache"));

  const auto api = [&](const std::string& path) { return json::parse(http::get(base + path, {})->body); };
  EXPECT_EQ(api("/api/info")["sources"], json({"local"}));
  testing::internal::CaptureStderr();
  // This registration writes nothing to stderr, so the password does not appear in the log.
  EXPECT_EQ(call("queue_register_navidrome", {{"url", "http://nd.lan:4533//"}, {"username", "kiosk"}, {"password", "s3cret"}}),
            ordered_json(nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(call("queue_register_navidrome", navidrome), ordered_json(nullptr)) << "an empty password is accepted";
  // Trailing slashes are stripped from the URL, and the later registration with an empty password
  // replaced the earlier one.
  EXPECT_EQ(context.servers->queue->nav_config()->url, "http://nd.lan:4533");
  EXPECT_EQ(context.servers->queue->nav_config()->password, "");
  // Once a server is registered, /api/info lists it ahead of local.
  EXPECT_EQ(api("/api/info")["sources"], json({"navidrome", "local"}));

  EXPECT_EQ(call("set_theme", {{"vars", "--jade-400:#f00;"}}), ordered_json(nullptr));
  // The theme vars come back wrapped in a :root rule.
  EXPECT_EQ(api("/api/theme")["css"], ":root{--jade-400:#f00;}");

  EXPECT_EQ(call("queue_register_navidrome", {{"url", "x"}, {"username", "u"}}).error(),
            "command queue_register_navidrome: missing argument \"password\"");
  EXPECT_NE(call("set_theme", {{"vars", 3}}).error().find("\"vars\""), std::string::npos);

  // The default guest song limit is 5. A negative limit is rejected with an error that names the
  // "songs" argument.
  EXPECT_EQ(context.servers->queue->relay().songs_per_guest(), 5u);
  EXPECT_EQ(call("queue_set_guest_song_limit", {{"songs", 2}}), ordered_json(nullptr));
  EXPECT_EQ(context.servers->queue->relay().songs_per_guest(), 2u);
  EXPECT_NE(call("queue_set_guest_song_limit", {{"songs", -1}}).error().find("\"songs\""), std::string::npos);
}

}  // namespace
