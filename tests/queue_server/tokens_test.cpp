// Page tokens and the rate limit in front of guests' adds and controls.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "guest_server.hpp"
#include "queue_server/rate_limit.hpp"
#include "queue_server/tokens.hpp"

namespace {

using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

TEST(PageTokens, AreRandomHexAndOnlyTheLatest512Count) {
  queue_server::PageTokens tokens;
  std::vector<std::string> minted;
  for (int i = 0; i < 513; ++i) minted.push_back(tokens.mint("10.0.0." + std::to_string(i)));
  EXPECT_EQ(std::set<std::string>(minted.begin(), minted.end()).size(), minted.size());
  for (const std::string& token : minted) ASSERT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << token;

  EXPECT_FALSE(tokens.check(minted[0])) << "pushed out by the 513th";
  EXPECT_TRUE(tokens.check(minted[1]));
  EXPECT_TRUE(tokens.check(minted[512]));
  EXPECT_FALSE(tokens.check(""));
  EXPECT_FALSE(tokens.check(minted[5].substr(0, 31)));
  EXPECT_FALSE(tokens.check(minted[5] + "a"));
}

TEST(PageTokens, APageGoesStaleAfter512NewerPages) {
  const auto server = guest_test::start_guest_server();
  const std::string page = guest_test::call(*server, "GET", "/").body;
  std::smatch found;
  ASSERT_TRUE(std::regex_search(page, found, std::regex("const TOKEN = \"([0-9a-f]{32})\"")));
  const std::string token = found[1];
  const auto next = [&] {
    return guest_test::guest_post(*server, "/api/control", R"({"action":"next"})", token).status;
  };
  EXPECT_EQ(next(), 200u);
  for (int i = 0; i < 511; ++i) server->tokens().mint("10.1.0." + std::to_string(i));
  EXPECT_EQ(next(), 200u);
  guest_test::call(*server, "GET", "/", "", {}, "10.2.0.1");
  EXPECT_EQ(next(), 400u);
}

TEST(PageTokens, OneAddressCannotFlushTheOthers) {
  queue_server::PageTokens tokens;
  const Clock::time_point start = Clock::now();
  const std::string guest = tokens.mint("192.168.1.20", start);
  std::set<std::string> flooder;
  for (int i = 0; i < 1000; ++i) flooder.insert(tokens.mint("192.168.1.66", start + std::chrono::milliseconds(i)));
  EXPECT_TRUE(tokens.check(guest));
  EXPECT_EQ(flooder.size(), queue_server::PageTokens::fresh_per_window) << "later loads get the latest token again";
  for (const std::string& token : flooder) EXPECT_TRUE(tokens.check(token));
  EXPECT_EQ(flooder.count(tokens.mint("192.168.1.66", start + queue_server::PageTokens::window + seconds(2))), 0U)
      << "a new window gives new tokens";
}

TEST(RateLimit, AllowsAHundredTwentyPerWindowAndCountsRefusals) {
  queue_server::RateLimiter limiter;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(limiter.allow("10.0.0.1", start + seconds(i % 10)));
  EXPECT_FALSE(limiter.allow("10.0.0.1", start + std::chrono::milliseconds(9999)));
  EXPECT_TRUE(limiter.allow("10.0.0.2", start + seconds(9))) << "each address has its own window";
  // The window opened at start: ten seconds later a new one opens, whatever was refused since.
  EXPECT_TRUE(limiter.allow("10.0.0.1", start + seconds(10)));
  for (int i = 0; i < 119; ++i) ASSERT_TRUE(limiter.allow("10.0.0.1", start + seconds(11)));
  EXPECT_FALSE(limiter.allow("10.0.0.1", start + seconds(12)));
}

TEST(RateLimit, OnlyRequestsWithAValidTokenCount) {
  const auto server = guest_test::start_guest_server();
  const std::string token = server->tokens().mint("192.168.1.20");
  for (int i = 0; i < 50; ++i) guest_test::guest_post(*server, "/api/control", R"({"action":"next"})", "stale");
  for (int i = 0; i < 120; ++i) {
    const auto answer = i % 2 ? guest_test::guest_post(*server, "/api/control", R"({"action":"next"})", token)
                              : guest_test::guest_post(*server, "/api/queue/add", R"({"song":1})", token);
    ASSERT_NE(answer.body, R"({"error":"rate limited"})") << i;
  }
  const auto limited = guest_test::guest_post(*server, "/api/control", R"({"action":"next"})", token);
  EXPECT_EQ(limited.status, 400u);
  EXPECT_EQ(limited.body, R"({"error":"rate limited"})");
  EXPECT_EQ(guest_test::guest_post(*server, "/api/control", R"({"action":"next"})", token, "192.168.1.21").status,
            200u);
}

}  // namespace
