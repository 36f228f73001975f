// The addresses at which guests' phones can reach the guest server: one per usable IPv4 address
// of the machine's network interfaces.
#pragma once
#include <cstdint>
#include <vector>
#include <string>

namespace queue_server {

// IPv4 addresses (host byte order) of every network interface; empty when they cannot be listed.
std::vector<std::uint32_t> interface_ipv4_addresses();

// "http://<dotted address>:<port>/" for each address that is neither loopback (127/8) nor
// link-local (169.254/16), sorted as text, without repeats, at most 4.
std::vector<std::string> guest_urls(const std::vector<std::uint32_t>& addresses, std::uint16_t port);

}  // namespace queue_server
