/*
 * Builds an authenticated Subsonic request URL, with a new salt taken from the clock on every
 * call.
 */
#include "queue_server/subsonic_auth.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>

#include "common/text.hpp"
#include "queue_server/md5.hpp"
#include "queue_server/queue_server.hpp"

namespace queue_server {
namespace {

// The time since the Unix epoch in nanoseconds, in lower-case hexadecimal; "0" before the epoch.
std::string clock_salt() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  char digits[16];
  // A 64-bit value needs at most 16 hex digits, so digits always fits the whole number.
  const auto value = static_cast<std::uint64_t>(nanos > 0 ? nanos : 0);
  const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
  return std::string(digits, result.ptr);
}

}  // namespace

std::string subsonic_url(const NavConfig& server, std::string_view endpoint) {
  const std::string salt = clock_salt();
  std::string url = server.url;
  url.append("/rest/").append(endpoint);
  url.append("?u=").append(common::percent_encode(server.username));
  // The token is the MD5 hex of the password followed by the salt; the salt travels beside it so
  // the server can recompute the token.
  url.append("&t=").append(md5_hex(server.password + salt));
  url.append("&s=").append(salt);
  url.append("&v=1.16.1&c=jivelantern&f=json");
  return url;
}

}  // namespace queue_server
