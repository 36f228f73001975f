// The guest addresses published for the QR code.
#include <gtest/gtest.h>

#include <algorithm>

#include "queue_server/addresses.hpp"

namespace {

// Packs four octets into one host-order 32-bit value, first octet highest; for example ip(192,
// 168, 1, 20) gives 0xC0A80114.
constexpr std::uint32_t ip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return a << 24 | b << 16 | c << 8 | d;
}

TEST(GuestAddresses, UsableAddressesInTextOrderWithoutRepeatsAtMostFour) {
  using Urls = std::vector<std::string>;
  // Loopback (127.x) and link-local (169.254.x) addresses are all dropped, so this list yields no
  // URLs at all.
  EXPECT_EQ(queue_server::guest_urls({ip(127, 0, 0, 1), ip(169, 254, 3, 4), ip(127, 1, 2, 3)}, 8080), Urls{});
  EXPECT_EQ(queue_server::guest_urls({ip(192, 168, 1, 20), ip(169, 253, 1, 1), ip(192, 168, 1, 20)}, 80),
            (Urls{"http://169.253.1.1:80/", "http://192.168.1.20:80/"}));
  EXPECT_EQ(queue_server::guest_urls({ip(192, 168, 1, 20), ip(192, 168, 1, 100), ip(172, 16, 0, 9), ip(10, 0, 0, 5),
                                      ip(192, 168, 1, 3), ip(127, 0, 0, 1)},
                                     43121),
            (Urls{"http://10.0.0.5:43121/", "http://172.16.0.9:43121/", "http://192.168.1.100:43121/",
                  "http://192.168.1.20:43121/"}));
}

TEST(GuestAddresses, TheMachinesInterfacesAreListed) {
  // Reads the real machine's interfaces. Unlike guest_urls' output, this raw list keeps loopback.
  const std::vector<std::uint32_t> addresses = queue_server::interface_ipv4_addresses();
  EXPECT_NE(std::find(addresses.begin(), addresses.end(), ip(127, 0, 0, 1)), addresses.end());
}

}  // namespace
