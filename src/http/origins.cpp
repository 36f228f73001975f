#include "http/origins.hpp"

#include "common/text.hpp"

namespace http {

bool is_allowed_local_origin(std::string_view origin) {
  if (origin == "jivelantern://localhost" || origin == "http://jivelantern.localhost" ||
      origin == "https://jivelantern.localhost") {
    return true;
  }
  constexpr std::string_view http_prefix = "http://";
  if (!origin.starts_with(http_prefix)) return false;
  std::string_view host = origin.substr(http_prefix.size());
  if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) host = host.substr(0, colon);
  while (host.starts_with('[')) host.remove_prefix(1);
  while (host.ends_with(']')) host.remove_suffix(1);
  return host == "::1" || common::ascii_lower(host) == "localhost" || host == "127.0.0.1";
}

}  // namespace http
