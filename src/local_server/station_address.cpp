/*
 * Decides whether a station URL, or a numeric peer address the relay is about to connect to, lies
 * on this machine or a local network, and resolves redirect Location values against the URL that
 * answered. IP literals are parsed with inet_pton: IPv4 becomes a host-order 32-bit number and
 * IPv6 becomes 16 bytes. IPv6 forms that carry an IPv4 address are judged by that address, while
 * names are judged by their spelling alone. check_station_url strips scheme, user information,
 * port and brackets from the authority, then hands the bare host to the same test that
 * is_refused_peer_address uses.
 */
#include "local_server/station_address.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "common/text.hpp"

namespace local_server {
namespace {

// Searched for in both check_station_url and resolve_location; its size is how far the authority
// begins after the scheme.
constexpr std::string_view scheme_separator = "://";

// True for the empty string, so callers must test emptiness themselves where it matters.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool in_block(std::uint32_t address, std::uint32_t network, int bits) {
  return (address >> (32 - bits)) == (network >> (32 - bits));
}

bool is_loopback_v4(std::uint32_t address) { return in_block(address, 0x7f000000, 8); }

// This machine and private or shared networks: 0.0.0.0, 10/8, carrier-grade NAT 100.64/10,
// loopback 127/8, link-local 169.254/16, 172.16/12 and 192.168/16.
bool is_private_v4(std::uint32_t address) {
  struct Block {
    std::uint32_t network;
    int bits;
  };
  static constexpr Block blocks[] = {
      {0x0a000000, 8}, {0x64400000, 10}, {0x7f000000, 8}, {0xa9fe0000, 16}, {0xac100000, 12}, {0xc0a80000, 16},
  };
  return address == 0 || std::ranges::any_of(blocks, [&](const Block& block) { return in_block(address, block.network, block.bits); });
}

// inet_pton accepts only the four-part dotted decimal form, so a name or an IPv6 literal yields
// nullopt here; the result is converted to host order so the block constants can be compared
// directly.
std::optional<std::uint32_t> parse_v4(const std::string& text) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
  return ntohl(address.s_addr);
}

std::optional<std::array<std::uint8_t, 16>> parse_v6(std::string text) {
  // With no '%' present, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('%'));  // a zone index names an interface, not another address
  std::array<std::uint8_t, 16> bytes{};
  if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return std::nullopt;
  return bytes;
}

// Reads four bytes starting at at as a big-endian IPv4 address; at must be at most 12.
std::uint32_t v4_at(const std::array<std::uint8_t, 16>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

bool starts_with_bytes(const std::array<std::uint8_t, 16>& bytes, std::initializer_list<std::uint8_t> prefix) {
  // Compares only as many leading bytes as the prefix holds.
  return std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Some IPv6 address forms lead to IPv4 hosts: those are judged by their IPv4 address. Mapped
// (::ffff:0:0/96) and compatible (::/96) addresses, NAT64 (64:ff9b::/96, 64:ff9b:1::/48) and
// 6to4 (2002::/16, the IPv4 address in bits 16 to 47).
std::optional<std::uint32_t> embedded_v4(const std::array<std::uint8_t, 16>& bytes) {
  // Mapped and compatible forms both need bytes 0 to 9 zero and differ only in bytes 10 and 11.
  const bool zeros_to_10 = std::all_of(bytes.begin(), bytes.begin() + 10, [](std::uint8_t b) { return b == 0; });
  if (zeros_to_10 && ((bytes[10] == 0xff && bytes[11] == 0xff) || (bytes[10] == 0 && bytes[11] == 0))) {
    return v4_at(bytes, 12);
  }
  // The first prefix is the 12 bytes of 64:ff9b::/96, the second the 6 bytes of 64:ff9b:1::/48;
  // both keep the IPv4 address in the last four bytes.
  if (starts_with_bytes(bytes, {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0}) ||
      starts_with_bytes(bytes, {0x00, 0x64, 0xff, 0x9b, 0x00, 0x01})) {
    return v4_at(bytes, 12);
  }
  if (starts_with_bytes(bytes, {0x20, 0x02})) return v4_at(bytes, 2);
  return std::nullopt;
}

// True only for ::1: fifteen zero bytes followed by a final 1.
bool is_loopback_v6(const std::array<std::uint8_t, 16>& bytes) {
  return std::all_of(bytes.begin(), bytes.end() - 1, [](std::uint8_t b) { return b == 0; }) && bytes[15] == 1;
}

bool is_private_v6(const std::array<std::uint8_t, 16>& bytes) {
  const bool unspecified = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
  // Masking off the lowest bit of the first byte matches both fc and fd, that is fc00::/7.
  const bool unique_local = (bytes[0] & 0xfe) == 0xfc;
  // Any fe byte followed by a second byte with its top bit set covers fe80 through feff, which
  // spans both /10 blocks.
  const bool link_or_site_local = bytes[0] == 0xfe && (bytes[1] & 0x80) == 0x80;  // fe80::/10, fec0::/10
  return unspecified || is_loopback_v6(bytes) || unique_local || link_or_site_local;
}

// Tried in order as an IPv4 literal, an IPv6 literal, then a name; a host parsed as a literal
// never reaches the name rules.
bool is_refused_host(const std::string& host, bool allow_loopback) {
  if (const auto v4 = parse_v4(host)) return is_private_v4(*v4) && !(allow_loopback && is_loopback_v4(*v4));
  if (const auto v6 = parse_v6(host)) {
    // :: and ::1 are themselves, not compatible forms of 0.0.0.0 and 0.0.0.1.
    if (is_private_v6(*v6)) return !(allow_loopback && is_loopback_v6(*v6));
    // An IPv6 address that is neither private nor carries an IPv4 address is allowed.
    if (const auto v4 = embedded_v4(*v6)) return is_private_v4(*v4) && !(allow_loopback && is_loopback_v4(*v4));
    return false;
  }
  // A name: compared without its trailing dots, which resolve the same.
  std::string name = common::ascii_lower(host);
  while (name.ends_with('.')) name.pop_back();
  // Only the exact name is matched here; "localhost." reaches this line as "localhost" after the
  // dots are dropped.
  if (name == "localhost") return !allow_loopback;
  return name.ends_with(".local") || name.ends_with(".lan") || name.ends_with(".internal");
}

// RFC 3986 scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
bool has_scheme(std::string_view reference) {
  // The first colon decides: for "//host:80/a" the candidate scheme "//host" fails the letter
  // test, so it counts as scheme-relative.
  const std::size_t colon = reference.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  const auto scheme_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
  };
  const std::string_view scheme = reference.substr(0, colon);
  return std::isalpha(static_cast<unsigned char>(scheme.front())) &&
         std::all_of(scheme.begin(), scheme.end(), scheme_char);
}

}  // namespace

// Takes a numeric address already resolved from a name; a name passed here would be judged only by
// its spelling.
bool is_refused_peer_address(const std::string& address, bool allow_loopback) {
  return is_refused_host(address, allow_loopback);
}

std::expected<void, std::string> check_station_url(std::string_view url, bool allow_loopback) {
  const std::size_t separator = url.find(scheme_separator);
  if (separator == std::string_view::npos) return std::unexpected("bad url");
  const std::string_view scheme = url.substr(0, separator);
  if (scheme != "http" && scheme != "https") return std::unexpected("radio proxy: unsupported scheme");

  const std::string_view rest = url.substr(separator + scheme_separator.size());
  // The authority runs up to the first '/' or the end of the URL.
  const std::string_view authority = rest.substr(0, rest.find('/'));
  // With no '@', rfind gives npos, and adding one wraps to 0, which keeps the whole authority.
  std::string_view host = authority.substr(authority.rfind('@') + 1);  // user information dropped
  // Only a colon followed solely by digits counts as a port, so in "[fe80::1]" the text after the
  // last colon is "1]" and no port is split off.
  if (const std::size_t colon = host.rfind(':');
      colon != std::string_view::npos && all_digits(host.substr(colon + 1))) {
    const std::string_view port_text = host.substr(colon + 1);
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // An empty port ("host:") passes all_digits but fails here, and a value above 65535 fails
    // from_chars with an out-of-range error.
    if (port_text.empty() || error != std::errc() || end != port_text.data() + port_text.size()) {
      return std::unexpected("bad port");
    }
    // Allowed ports are 80, 443 and anything from 1024 up; 0 through 1023 otherwise are refused.
    if (port != 80 && port != 443 && port < 1024) return std::unexpected("radio proxy: bad port");
    host = host.substr(0, colon);
  }
  while (host.starts_with('[')) host.remove_prefix(1);
  while (host.ends_with(']')) host.remove_suffix(1);
  if (host.empty()) return std::unexpected("radio proxy: no host");
  // An IPv6 zone such as "%25eth0" is cut off by parse_v6, so "[fe80::1%25eth0]" is still judged
  // as fe80::1.
  if (is_refused_host(std::string(host), allow_loopback)) {
    return std::unexpected("radio proxy: private host not allowed");
  }
  return {};
}

// base must contain "://", as any URL that check_station_url accepted does; the result is not
// checked again here.
std::string resolve_location(std::string_view base, std::string_view location) {
  if (has_scheme(location)) return std::string(location);
  const std::size_t authority_start = base.find(scheme_separator) + scheme_separator.size();
  if (location.starts_with("//")) {
    // authority_start - 2 keeps the scheme and its colon, for example "https:" + "//cdn/x".
    return std::string(base.substr(0, authority_start - 2)) + std::string(location);
  }
  // The origin ends at the first '/', '?' or '#' after the authority, or at the end of base.
  const std::size_t path_start = std::min(base.find_first_of("/?#", authority_start), base.size());
  const std::string_view origin = base.substr(0, path_start);
  if (location.starts_with('/')) return std::string(origin) + std::string(location);
  std::string_view path = base.substr(path_start);
  // Query and fragment of the base are dropped before the path is reused.
  path = path.substr(0, path.find_first_of("?#"));
  if (location.starts_with('?')) return std::string(origin) + std::string(path) + std::string(location);
  // A relative path replaces the last segment of the base path.
  const std::size_t last_slash = path.rfind('/');
  const std::string_view directory =
      last_slash == std::string_view::npos ? "/" : path.substr(0, last_slash + 1);
  return std::string(origin) + std::string(directory) + std::string(location);
}

}  // namespace local_server
