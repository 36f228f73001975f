// The update checker against a scripted manifest server on loopback: version order, manifest
// reading, redirects followed by hand, failures that leave the stored state alone, the daily
// check, dismissal, the state file and the commands' lock.
#include "shell/update_checker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "build_config.hpp"
#include "common/files.hpp"
#include "shell/commands.hpp"
#include "shell/version.hpp"
#include "support/http_test_server.hpp"
#include "support/temp_dir.hpp"

namespace {

using common::json;
using shell::UpdateState;
using test_support::TestServer;

// Seconds in a day; every time passed to the manager is in seconds.
constexpr std::int64_t day = 86'400;

// Spaces around a part and a leading '+' are accepted. Empty parts, other characters, a minus
// sign, a sign without digits and values above 18446744073709551615, the largest std::uint64_t,
// give nullopt.
TEST(UpdateVersions, ParsesDottedNumbersOnly) {
  const std::pair<std::string_view, std::optional<std::vector<std::uint64_t>>> cases[] = {
      {"2.10.3", std::vector<std::uint64_t>{2, 10, 3}},
      {" 3 . 0 ", std::vector<std::uint64_t>{3, 0}},
      {"+4.+0", std::vector<std::uint64_t>{4, 0}},
      {"7", std::vector<std::uint64_t>{7}},
      {"18446744073709551615.1", std::vector<std::uint64_t>{18446744073709551615ULL, 1}},
      {"18446744073709551616", std::nullopt},
      {"v3.1", std::nullopt},
      {"3.1-beta", std::nullopt},
      {"3..1", std::nullopt},
      {"3.1.", std::nullopt},
      {".3", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"3.+", std::nullopt},
      {"3.1 2", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(shell::parse_version(text), expected) << '"' << text << '"';
  }
}

TEST(UpdateVersions, ComparesPartByPart) {
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {"3.0.131", "3.0.130", true},   {"3.1", "3.0.999", true},      {"3.0.130.1", "3.0.130", true},
      {"3.0.130", "3.0.130", false},  {"3.0.130", "3.0.130.0", false}, {"3.0.130.0", "3.0.130", false},
      {"3.0.129", "3.0.130", false},  {"10.0", "9.9", true},          {"3.0.131-rc1", "3.0.130", false},
      {"3.0.131", "garbage", false},  {"18446744073709551615", "1", true},
  };
  for (const auto& [candidate, current, newer] : cases) {
    EXPECT_EQ(shell::is_newer(candidate, current), newer) << candidate << " vs " << current;
  }
}

// A Location starting with a single slash is joined to the base's scheme and host, dropping the
// base path and query. An absolute URL is taken as given only when its scheme, host and port all
// match the base. The scheme matches without regard to case and the host only exactly. Anything
// else gives nullopt, including a base without a scheme.
TEST(UpdateRedirects, FollowsOnlySamePlaceTargets) {
  const std::tuple<std::string_view, std::string_view, std::optional<std::string>> cases[] = {
      {"https://up.example/a/latest.json", "/b/latest.json", "https://up.example/b/latest.json"},
      {"http://127.0.0.1:8080/x?y", "/z", "http://127.0.0.1:8080/z"},
      {"https://up.example", "/z", "https://up.example/z"},
      {"up.example/latest.json", "/z", std::nullopt},
      {"https://up.example/a", "//other.example/a", std::nullopt},
      {"https://up.example/a", "https://up.example/b", "https://up.example/b"},
      {"https://up.example/a", "HTTPS://up.example?q", "HTTPS://up.example?q"},
      {"https://up.example:8443/a", "https://up.example/b", std::nullopt},
      {"https://up.example/a", "https://Up.example/b", std::nullopt},
      {"https://up.example/a", "https://other.example/b", std::nullopt},
      {"https://up.example/a", "http://up.example/b", std::nullopt},
      {"http://up.example/a", "https://up.example/b", std::nullopt},
      {"https://up.example/a", "b/latest.json", std::nullopt},
      {"https://up.example/a", "", std::nullopt},
  };
  for (const auto& [base, location, expected] : cases) {
    EXPECT_EQ(shell::resolve_redirect(base, location), expected) << base << " -> " << location;
  }
}

// A manifest server whose answers a test scripts per request target.
class ManifestPeer {
 public:
  ManifestPeer()
      : server_([this](http::Request& request) {
          std::lock_guard lock(mutex_);
          ++requests_;
          const auto it = routes_.find(request.target);
          // Unscripted targets answer 404 with a body.
          return it == routes_.end() ? http::Response{.status = 404, .body = std::string("not here")} : it->second;
        }) {}

  void serve_json(const std::string& target, const json& manifest) {
    set(target, http::Response{.headers = {{"Content-Type", "application/json"}}, .body = manifest.dump()});
  }
  void set(const std::string& target, http::Response response) {
    std::lock_guard lock(mutex_);
    // A later script for the same target replaces the earlier one.
    routes_[target] = std::move(response);
  }
  void redirect(const std::string& target, std::string location) {
    set(target, http::Response{.status = 302, .headers = {{"Location", std::move(location)}}});
  }
  int requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::string url(std::string_view target) const { return server_.url(target); }

 private:
  std::mutex mutex_;
  std::map<std::string, http::Response> routes_;  // guarded by mutex_
  int requests_ = 0;                              // guarded by mutex_
  // Declared last, so it is built after the mutex and map its handler uses and destroyed before
  // them.
  TestServer server_;
};

json manifest(std::string_view version, json changelog = json::array()) {
  // The manifest's "url" is not what the status reports: downloadUrl comes from build_config.
  return json{{"version", version}, {"changelog", std::move(changelog)}, {"url", "ignored"}};
}

class UpdateCheckerTest : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  // The "nested" directory is not created here, so the first save must make it.
  std::filesystem::path state_file = dir.path() / "nested" / "updates.json";
  ManifestPeer peer;
  // The running version is 3.0.130, so a manifest with 3.0.131 counts as newer.
  shell::UpdateManager manager{state_file, peer.url("/latest.json"), "3.0.130"};

  // "<missing>" stands in for an absent file so a comparison can tell the two apart.
  std::string file_text() { return common::read_file(state_file).value_or("<missing>"); }
};

TEST_F(UpdateCheckerTest, NewerManifestIsStoredAndAnswered) {
  // The version is trimmed; empty and non-string changelog entries are dropped and the rest
  // trimmed.
  peer.serve_json("/latest.json", manifest(" 3.0.131 ", json::array({"First", "", 5, "  Fourth  "})));
  const auto status = manager.check_now(1000);
  // The answer's key order is fixed, and suppressed is false since nothing has been dismissed.
  EXPECT_EQ(shell::to_json(status).dump(),
            R"({"updateAvailable":true,"currentVersion":"3.0.130","latestVersion":"3.0.131",)"
            R"("changelog":["First","Fourth"],"suppressed":false,"downloadUrl":")" +
                std::string(build_config::download_page_url) + R"(","checkError":false})");
  // The state file is pretty-printed with two-space indents; seen_version is null until a version
  // is dismissed.
  EXPECT_EQ(file_text(),
            "{\n"
            "  \"last_checked\": 1000,\n"
            "  \"seen_version\": null,\n"
            "  \"latest_version\": \"3.0.131\",\n"
            "  \"changelog\": [\n"
            "    \"First\",\n"
            "    \"Fourth\"\n"
            "  ]\n"
            "}");
}

TEST_F(UpdateCheckerTest, ChangelogKeepsEightEntriesOf160Characters) {
  std::string long_entry;
  // 200 characters of two bytes each in UTF-8.
  for (int i = 0; i < 200; ++i) long_entry += "é";
  json changelog = json::array({long_entry});
  for (int i = 2; i <= 10; ++i) changelog.push_back("change " + std::to_string(i));
  peer.serve_json("/latest.json", manifest("3.1", changelog));

  // Ten entries go in: the long one, then "change 2" to "change 10".
  const auto kept = manager.check_now(1000).changelog;
  ASSERT_EQ(kept.size(), 8u);
  // Cut at 160 characters, 320 bytes, so the limit counts characters, not bytes.
  EXPECT_EQ(kept[0], long_entry.substr(0, 160 * std::string("é").size()));
  // Only the first eight entries are kept, so the last one kept is "change 8".
  EXPECT_EQ(kept[7], "change 8");
}

TEST_F(UpdateCheckerTest, ManifestsWithoutANewerVersion) {
  // Each manifest follows a fetch that stored 3.0.131; what remains of it afterwards.
  struct Case {
    json manifest;
    std::optional<std::string> latest_after;
  };
  // A version no newer than the running build clears the stored latest version and changelog. A
  // missing or unparsable version, or a manifest that is not an object, only moves last_checked.
  // None of them is a check error.
  const Case cases[] = {
      {manifest("3.0.130"), std::nullopt},            // up to date: the notice goes away
      {manifest("3.0.129"), std::nullopt},            // older than the running build
      {manifest("3.1.0-rc1"), "3.0.131"},             // not a version: only the time changes
      {manifest("   "), "3.0.131"},
      {json{{"version", 3.1}}, "3.0.131"},
      {json{{"changelog", json::array({"x"})}}, "3.0.131"},
      {json::array({"3.1"}), "3.0.131"},
      {json("3.1"), "3.0.131"},
  };
  for (const auto& [body, latest_after] : cases) {
    SCOPED_TRACE(body.dump());
    // Each case starts from the same stored state: 3.0.131 with a changelog, fetched at time 1000.
    peer.serve_json("/latest.json", manifest("3.0.131", json::array({"Fix"})));
    ASSERT_FALSE(manager.check_now(1000).check_error);
    peer.serve_json("/latest.json", body);

    const auto status = manager.check_now(2000);
    EXPECT_FALSE(status.check_error);
    EXPECT_EQ(status.latest_version, latest_after);
    EXPECT_EQ(status.update_available, latest_after.has_value());
    const UpdateState stored = shell::load_state(state_file);
    EXPECT_EQ(stored.last_checked, 2000);
    EXPECT_EQ(stored.latest_version, latest_after);
    EXPECT_EQ(stored.changelog.has_value(), latest_after.has_value());
    // The changelog key is written only when a changelog is stored.
    EXPECT_EQ(file_text().find("changelog") != std::string::npos, latest_after.has_value());
  }
}

TEST_F(UpdateCheckerTest, RelativeRedirectsAreFollowedUpToThree) {
  peer.redirect("/latest.json", "/r1");
  peer.redirect("/r1", "/r2");
  peer.redirect("/r2", "/r3");
  peer.serve_json("/r3", manifest("3.0.131"));
  const auto status = manager.check_now(1000);
  EXPECT_FALSE(status.check_error);
  EXPECT_EQ(status.latest_version, "3.0.131");
  // The first request plus three followed redirects.
  EXPECT_EQ(peer.requests(), 4);
}

TEST_F(UpdateCheckerTest, FailedFetchesLeaveTheStoredStateAlone) {
  // Dismissed and latest are both 3.0.131, so a status answered from this file is suppressed.
  const std::string stored =
      "{\n  \"last_checked\": 5,\n  \"seen_version\": \"3.0.131\",\n  \"latest_version\": \"3.0.131\",\n"
      "  \"changelog\": [\n    \"Fix\"\n  ]\n}";
  // A fourth redirect is past the limit: four requests are made and /r4 is never fetched.
  const auto fourth_redirect = [this] {
    peer.redirect("/latest.json", "/r1");
    peer.redirect("/r1", "/r2");
    peer.redirect("/r2", "/r3");
    peer.redirect("/r3", "/r4");
    peer.serve_json("/r4", manifest("3.0.140"));
  };
  struct Case {
    const char* name;
    std::function<void()> script;
    int requests;
  };
  const Case cases[] = {
      {"404", [] {}, 1},
      {"server error", [this] { peer.set("/latest.json", http::Response{.status = 500, .body = std::string("{}")}); }, 1},
      {"not JSON", [this] { peer.set("/latest.json", http::Response{.body = std::string("{\"version\": ")}); }, 1},
      {"redirect without Location", [this] { peer.set("/latest.json", http::Response{.status = 301}); }, 1},
      {"redirect to http://", [this] { peer.redirect("/latest.json", peer.url("/r1")); }, 1},
      {"redirect to //host", [this] { peer.redirect("/latest.json", "//127.0.0.1/r1"); }, 1},
      {"redirect to a relative path", [this] { peer.redirect("/latest.json", "r1"); }, 1},
      {"fourth redirect", fourth_redirect, 4},
  };
  for (const auto& [name, script, requests] : cases) {
    SCOPED_TRACE(name);
    // Every route goes back to 404 so each case's script starts from a clean server.
    peer.set("/latest.json", http::Response{.status = 404});
    for (const char* target : {"/r1", "/r2", "/r3", "/r4"}) peer.set(target, http::Response{.status = 404});
    // Each case rewrites the same text, so the comparison below shows the file is unchanged byte
    // for byte.
    ASSERT_TRUE(common::write_file_atomically(state_file, stored));
    const int before = peer.requests();
    script();

    // Long after the stored last_checked of 5.
    const auto status = manager.check_now(1'000'000);
    EXPECT_TRUE(status.check_error);
    // The status on failure is built from the stored state, not left empty.
    EXPECT_EQ(status.latest_version, "3.0.131");
    EXPECT_TRUE(status.suppressed);
    EXPECT_EQ(file_text(), stored);
    EXPECT_EQ(peer.requests() - before, requests);
  }
}

TEST_F(UpdateCheckerTest, UnreachableManifestIsACheckError) {
  // Port 1 on loopback: nothing listens there.
  shell::UpdateManager unreachable{state_file, "http://127.0.0.1:1/latest.json", "3.0.130"};
  const auto status = unreachable.check_now(1000);
  EXPECT_TRUE(status.check_error);
  EXPECT_FALSE(status.latest_version);
  // Nothing had been stored and the failed fetch saved nothing, so no file appears.
  EXPECT_FALSE(std::filesystem::exists(state_file));
}

// A status request fetches when nothing has been checked yet or at least a day has passed since
// the last successful check.
TEST_F(UpdateCheckerTest, StatusFetchesOncePerDayUntilAFetchSucceeds) {
  peer.serve_json("/latest.json", manifest("3.0.131"));
  const std::int64_t now = 10 * day;

  EXPECT_EQ(manager.status(now).latest_version, "3.0.131");  // never checked
  // One second short of a day after the check, so no fetch.
  EXPECT_EQ(manager.status(now + day - 1).latest_version, "3.0.131");
  EXPECT_EQ(peer.requests(), 1);

  peer.set("/latest.json", http::Response{.status = 503});
  // At exactly one day the fetch is due; each attempt fails with 503.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const auto status = manager.status(now + day);
    EXPECT_EQ(peer.requests(), 1 + attempt);  // a failed fetch is retried on the next request
    EXPECT_FALSE(status.check_error);         // only a forced check reports errors
    EXPECT_EQ(status.latest_version, "3.0.131");
  }
  // Failed fetches leave last_checked alone, which is why each later request fetches again.
  EXPECT_EQ(shell::load_state(state_file).last_checked, now);

  // A clock set back before the last check does not fetch; a forced check still does.
  manager.status(now - 5 * day);
  EXPECT_EQ(peer.requests(), 3);
  manager.check_now(now - 5 * day);
  EXPECT_EQ(peer.requests(), 4);
}

TEST_F(UpdateCheckerTest, DismissedVersionIsSuppressedUntilANewerOne) {
  peer.serve_json("/latest.json", manifest("3.0.131"));
  // A blank version is ignored without writing anything.
  manager.dismiss("   ");
  EXPECT_FALSE(std::filesystem::exists(state_file));

  EXPECT_FALSE(manager.check_now(1000).suppressed);
  // The version is trimmed before it is stored.
  manager.dismiss(" 3.0.131\n");
  EXPECT_EQ(shell::load_state(state_file).seen_version, "3.0.131");
  // At time 1000 the last check is fresh, so this answers from the file.
  auto status = manager.status(1000);
  EXPECT_TRUE(status.update_available);
  EXPECT_TRUE(status.suppressed);

  peer.serve_json("/latest.json", manifest("3.0.132"));
  // A newer version is not suppressed, though the dismissed version stays stored.
  status = manager.check_now(2000);
  EXPECT_TRUE(status.update_available);
  EXPECT_FALSE(status.suppressed);
  EXPECT_EQ(shell::load_state(state_file).seen_version, "3.0.131");
}

TEST(UpdateStatus, StoredVersionIsJudgedAgainstTheRunningBuild) {
  // A state as left after a dismissed 3.0.131.
  const UpdateState state{.last_checked = 1, .seen_version = "3.0.131", .latest_version = "3.0.131",
                          .changelog = std::vector<std::string>{"Fix"}};
  const auto before = shell::status_from_state("3.0.130", state);
  EXPECT_TRUE(before.update_available);
  EXPECT_TRUE(before.suppressed);
  // Once the running build reaches the stored version there is nothing available or suppressed,
  // but the version and changelog are still reported.
  const auto upgraded = shell::status_from_state("3.0.131", state);
  EXPECT_FALSE(upgraded.update_available);
  EXPECT_FALSE(upgraded.suppressed);
  EXPECT_EQ(upgraded.latest_version, "3.0.131");
  EXPECT_EQ(upgraded.changelog, std::vector<std::string>{"Fix"});

  // With an empty state the latestVersion key is left out and changelog is an empty array.
  EXPECT_EQ(shell::to_json(shell::status_from_state("3.0.130", UpdateState{})).dump(),
            R"({"updateAvailable":false,"currentVersion":"3.0.130","changelog":[],"suppressed":false,"downloadUrl":")" +
                std::string(build_config::download_page_url) + R"(","checkError":false})");
}

TEST(UpdateStateFile, RoundTripsAndRejectsMalformedFiles) {
  test_support::TempDir dir;
  const auto path = dir.path() / "updates.json";
  const UpdateState full{.last_checked = -7, .seen_version = "2.9", .latest_version = "3.0.131",
                         .changelog = std::vector<std::string>{"Ünïcode", "\"quoted\""}};
  shell::save_state(path, full);
  EXPECT_EQ(shell::load_state(path), full);
  // The save goes through a temporary file next to the target that is gone afterwards; only
  // updates.json remains.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "updates.json.tmp"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // last_checked is required and must be an integer that fits std::int64_t, so
  // 9223372036854775808, one past the maximum, is refused. Nulls count as absent and unknown keys
  // are ignored, but a wrong type, trailing text, a non-object or an empty file gives a default
  // state. An empty changelog array is kept as distinct from an absent one.
  const std::pair<std::string_view, UpdateState> files[] = {
      {R"({"last_checked": 42})", {.last_checked = 42}},
      {R"({"last_checked": 42, "seen_version": null, "latest_version": null, "changelog": null, "x": [1]})",
       {.last_checked = 42}},
      {R"({"last_checked": 42, "changelog": []})", {.last_checked = 42, .changelog = std::vector<std::string>{}}},
      {R"({"seen_version": "3.0.131"})", {}},
      {R"({"last_checked": "42"})", {}},
      {R"({"last_checked": 4.2})", {}},
      {R"({"last_checked": 9223372036854775808})", {}},
      {R"({"last_checked": 42, "seen_version": 3})", {}},
      {R"({"last_checked": 42, "latest_version": ["3.1"]})", {}},
      {R"({"last_checked": 42, "changelog": ["a", 1]})", {}},
      {R"({"last_checked": 42, "changelog": "a"})", {}},
      {R"({"last_checked": 42} trailing)", {}},
      {R"([42])", {}},
      {"", {}},
  };
  for (const auto& [text, expected] : files) {
    ASSERT_TRUE(common::write_file_atomically(path, text));
    EXPECT_EQ(shell::load_state(path), expected) << text;
  }
  // A missing file also gives the default state.
  EXPECT_EQ(shell::load_state(dir.path() / "missing.json"), UpdateState{});
}

TEST_F(UpdateCheckerTest, CommandsWaitForEachOther) {
  test_support::Gate gate;
  TestServer slow([&](http::Request&) {
    // Holds the response until the gate opens, keeping the fetch in progress.
    gate.wait();
    return http::Response{.body = manifest("3.0.131").dump()};
  });
  shell::UpdateManager held{state_file, slow.url("/latest.json"), "3.0.130"};

  std::thread check([&] { EXPECT_FALSE(held.check_now(1000).check_error); });
  // The fetch is now blocked inside the server handler, so check_now is mid-fetch.
  ASSERT_TRUE(gate.await_waiters(1));
  std::thread dismiss([&] { held.dismiss("3.0.131"); });
  // The dismissal waits for the fetch: had it run now, the fetch would save over it.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // The dismissal has not written anything while the fetch is held.
  EXPECT_FALSE(std::filesystem::exists(state_file));
  gate.open();
  check.join();
  dismiss.join();

  const UpdateState stored = shell::load_state(state_file);
  EXPECT_EQ(stored.latest_version, "3.0.131");
  // Both fields survive: the fetch saved first and the dismissal wrote on top of it.
  EXPECT_EQ(stored.seen_version, "3.0.131");
}

TEST_F(UpdateCheckerTest, CommandsCarryTheStatus) {
  peer.serve_json("/latest.json", manifest("3.0.131", json::array({"Fix"})));
  const shell::CommandContext context{.updates = std::make_shared<shell::UpdateManager>(
                                          state_file, peer.url("/latest.json"), "3.0.130")};
  const auto call = [&](std::string_view command, const json& args = json::object()) {
    return shell::handle_command(context, command, args);
  };

  // Commands answer through handle_command with the same JSON shape as to_json.
  const auto checked = call("check_updates_now");
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ((*checked)["latestVersion"], "3.0.131");
  EXPECT_EQ((*checked)["checkError"], false);
  EXPECT_EQ(call("get_update_status"), checked);  // checked just now: answered from the file
  EXPECT_EQ(peer.requests(), 1);

  // dismiss_update answers JSON null on success.
  EXPECT_EQ(call("dismiss_update", {{"latestVersion", "3.0.131"}}), common::ordered_json(nullptr));
  EXPECT_EQ((*call("get_update_status"))["suppressed"], true);

  // A missing, non-string or null latestVersion is refused with an error naming the key.
  for (const json& args : {json::object(), json{{"latestVersion", 3}}, json{{"latestVersion", nullptr}}}) {
    const auto refused = call("dismiss_update", args);
    ASSERT_FALSE(refused) << args.dump();
    EXPECT_NE(refused.error().find("\"latestVersion\""), std::string::npos) << refused.error();
  }
}

TEST(UpdateCommands, OnlyUpdateCommandsRunOnWorkers) {
  // The three update commands run on worker threads.
  for (const char* command : {"get_update_status", "check_updates_now", "dismiss_update"}) {
    EXPECT_TRUE(shell::runs_on_worker(command)) << command;
  }
  // Other commands and an unknown name do not.
  for (const char* command : {"app_version", "credits_spend", "pick_music_folder", "set_fullscreen", "nope"}) {
    EXPECT_FALSE(shell::runs_on_worker(command)) << command;
  }
}

}  // namespace
