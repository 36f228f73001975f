// Who may call the servers from a browser: the web origins served with CORS (the kiosk
// interface's own origins and plain-HTTP pages on this machine, the interface's development
// server), and the Host names accepted against DNS rebinding.
#pragma once
#include <optional>
#include <string_view>

namespace http {

// True for "jivelantern://localhost", "http(s)://jivelantern.localhost", and "http://" origins
// whose host is localhost (any case), 127.0.0.1 or [::1], with or without a port.
bool is_allowed_local_origin(std::string_view origin);

// The host of an authority "host[:port]" ("[v6]:port" for IPv6), without brackets and port;
// nothing when the text is no such authority.
std::optional<std::string_view> authority_host(std::string_view authority);

// A Host header naming this machine by loopback address (127.0.0.0/8, ::1) or "localhost",
// with any port.
bool is_loopback_host(std::string_view host_header);
// A Host header naming an IP address or "localhost", with any port: no name that another site
// could point at us.
bool is_address_or_localhost(std::string_view host_header);

}  // namespace http
