// The web origins both servers serve with CORS: the kiosk interface's own origins (our custom
// scheme and its localhost alias host) and plain-HTTP pages on this machine (the interface's
// development server).
#pragma once
#include <string_view>

namespace http {
// True for "jivelantern://localhost", "http(s)://jivelantern.localhost", and "http://" origins
// whose host is localhost (any case), 127.0.0.1 or [::1].
bool is_allowed_local_origin(std::string_view origin);
}  // namespace http
