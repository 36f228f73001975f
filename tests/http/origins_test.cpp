// Host names accepted against DNS rebinding.
#include "http/origins.hpp"

#include <gtest/gtest.h>

namespace {

TEST(HostCheck, LoopbackRoutesAcceptOnlyLoopbackNamesAndGuestRoutesAnyAddress) {
  struct Case {
    const char* host;
    bool loopback;  // may call the kiosk's own routes
    bool guest;     // may call the guests' routes
  };
  // Each host is checked by both predicates, and every row that may use loopback routes may also
  // use guest routes. IPv6 must be bracketed, so "::1" and the unclosed "[::1" fail. A port must
  // be all digits ("80x" fails), but an empty port after the colon passes. A trailing dot on
  // localhost is accepted, and names that only begin with a loopback name are refused.
  const Case cases[] = {
      {"127.0.0.1:8890", true, true},
      {"127.0.0.1", true, true},
      {"127.3.4.5:1", true, true},
      {"localhost:5173", true, true},
      {"LOCALHOST", true, true},
      {"localhost.:80", true, true},
      {"[::1]:8890", true, true},
      {"[::ffff:127.0.0.1]", true, true},
      {"192.168.1.20:8890", false, true},
      {"[fe80::1]:8890", false, true},
      {"attacker.example:8890", false, false},
      {"localhost.attacker.example", false, false},
      {"127.0.0.1.nip.io", false, false},
      {"::1", false, false},
      {"[::1", false, false},
      {"127.0.0.1:80x", false, false},
      {"127.0.0.1:", true, true},
      {"", false, false},
      {":8890", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(http::is_loopback_host(c.host), c.loopback) << c.host;
    EXPECT_EQ(http::is_address_or_localhost(c.host), c.guest) << c.host;
  }
}

}  // namespace
