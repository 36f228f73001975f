// GET "/radio/stream": relays an internet radio station to the player as one endless response,
// reconnecting to the station behind the player's back when the upstream connection ends.
#pragma once
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "http/client.hpp"
#include "local_server/api.hpp"

namespace local_server {

// The body of a relay response. Each read passes on the next upstream bytes; when the upstream
// body ends or breaks, the station is fetched again and reading goes on from the new body.
struct RadioStitchReader {
  std::string url;
  std::string user_agent;
  std::string accept;
  std::optional<http::ClientStream> body;
  bool allow_loopback = false;  // for the address checks of redirects

  // Bytes read into buffer; 0 when the stream is over.
  std::expected<std::size_t, std::string> read(std::span<char> buffer);
};

// Query `url`: the station's stream address (other parameters, such as "_rv", are ignored).
EndpointResult handle_radio_stream(LocalServer& server, const ApiRequest& request);

}  // namespace local_server
