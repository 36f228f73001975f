// Sends one response on a connection: status line and headers through Beast's serializer, then
// the body (string, file range via sendfile, or pull stream; chunked when no length is known).
#pragma once
#include "http/message.hpp"
#include "http/socket_io.hpp"

namespace http {

struct ResponseFraming {
  unsigned version = 11;       // of the request: 10 or 11
  bool head_request = false;   // no body is sent
  bool keep_alive = true;      // the request allows another request on this connection
};

// Returns true when the response was sent whole and the connection may carry another request.
bool send_response(SocketIo& io, Response response, const ResponseFraming& framing);

}  // namespace http
