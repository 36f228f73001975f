// Station addresses the radio relay may fetch, and redirect targets resolved against them.
#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace local_server {

// Refuses addresses the relay must not fetch: schemes other than http and https, ports below
// 1024 other than 80 and 443, and hosts on this machine or the local network ("localhost",
// private and local IP literals, names under .local, .lan and .internal). allow_loopback lets
// "localhost", 127.0.0.0/8 and ::1 through (tests use it to reach local stand-in stations).
std::expected<void, std::string> check_station_url(std::string_view url, bool allow_loopback);

// Whether a numeric peer address (as the relay is about to connect to it, after name look-up)
// lies on this machine or the local network, with the same loopback exception.
bool is_refused_peer_address(const std::string& address, bool allow_loopback);

// The address a redirect's Location value names, relative to the address that answered it.
std::string resolve_location(std::string_view base, std::string_view location);

}  // namespace local_server
