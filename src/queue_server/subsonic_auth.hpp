// Subsonic token authentication: each request carries the user name, a fresh salt and the MD5
// of the password followed by that salt, never the password itself.
#pragma once
#include <string>
#include <string_view>

namespace queue_server {

struct NavConfig;

// "<url>/rest/<endpoint>?u=<user>&t=<token>&s=<salt>&v=1.16.1&c=jivelantern&f=json", with a new
// salt (the clock in nanoseconds, lower-case hexadecimal); the caller appends "&name=value" pieces.
std::string subsonic_url(const NavConfig& server, std::string_view endpoint);

}  // namespace queue_server
