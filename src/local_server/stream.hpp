// GET "/stream" and "/rest/stream": the file of a song or video by id, with single byte ranges
// so the player can seek.
#pragma once
#include <filesystem>
#include <string>

#include "local_server/api.hpp"

namespace local_server {

// Content type after the file's extension (ASCII case ignored); "application/octet-stream" for
// a missing, non-UTF-8 or unknown extension.
std::string mime_for(const std::filesystem::path& path);

// Query `id`: a song or video id of the path index.
EndpointResult handle_stream(LocalServer& server, const ApiRequest& request);

}  // namespace local_server
