/*
 * Classifies origins and Host header values. Each one is parsed as an authority into a host and an
 * optional numeric port. The host is then checked against fixed origin strings, the name
 * localhost, loopback addresses or any IP literal.
 */
#include "http/origins.hpp"

#include <boost/asio/ip/address.hpp>

#include "common/text.hpp"

namespace http {
namespace {

bool is_localhost(std::string_view host) {
  // "localhost." and "LOCALHOST" both count as localhost.
  if (host.ends_with('.')) host.remove_suffix(1);  // the fully qualified form
  return common::ascii_lower(host) == "localhost";
}

std::optional<boost::asio::ip::address> ip_address(std::string_view host) {
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(std::string(host), ec);
  if (ec) return std::nullopt;
  return address;
}

bool is_loopback_address(std::string_view host) {
  const auto address = ip_address(host);
  if (!address) return false;
  if (address->is_v6() && address->to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address->to_v6()).is_loopback();
  }
  return address->is_loopback();
}

}  // namespace

std::optional<std::string_view> authority_host(std::string_view authority) {
  std::string_view host;
  std::string_view rest;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // "[::1]:8080" gives host "::1" and rest ":8080".
    host = authority.substr(1, close - 1);
    rest = authority.substr(close + 1);
  } else {
    // Unbracketed text splits at the first colon, so "::1" yields an empty host and is rejected
    // below.
    const std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
  }
  if (!rest.empty()) {
    if (!rest.starts_with(':')) return std::nullopt;
    rest.remove_prefix(1);
    // The port may be empty, as in "host:", or up to five digits; anything else fails.
    if (rest.size() > 5 || rest.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  return host;
}

bool is_allowed_local_origin(std::string_view origin) {
  if (origin == "jivelantern://localhost" || origin == "http://jivelantern.localhost" ||
      origin == "https://jivelantern.localhost") {
    return true;
  }
  constexpr std::string_view http_prefix = "http://";
  if (!origin.starts_with(http_prefix)) return false;
  const std::string_view authority = origin.substr(http_prefix.size());
  const std::optional<std::string_view> host = authority_host(authority);
  if (!host) return false;
  const bool bracketed = authority.starts_with('[');
  return (bracketed && *host == "::1") || (!bracketed && (*host == "127.0.0.1" || common::ascii_lower(*host) == "localhost"));
}

bool is_loopback_host(std::string_view host_header) {
  const std::optional<std::string_view> host = authority_host(host_header);
  return host && (is_localhost(*host) || is_loopback_address(*host));
}

bool is_address_or_localhost(std::string_view host_header) {
  const std::optional<std::string_view> host = authority_host(host_header);
  // Any literal IPv4 or IPv6 address passes, whether or not it is loopback.
  return host && (is_localhost(*host) || ip_address(*host).has_value());
}

}  // namespace http
