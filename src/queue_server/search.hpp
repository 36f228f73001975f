// Guest search: the local library (its "/search" over loopback) and the registered Navidrome
// server (search3 with token authentication), merged into one list of song objects that a guest
// page can send back unchanged to "/api/queue/add".
#pragma once
#include <chrono>
#include <optional>
#include <string_view>

#include "common/json.hpp"
#include "queue_server/queue_server.hpp"

namespace queue_server {

struct SearchSources {
  LocalLink local;
  std::optional<NavConfig> navidrome;
  std::chrono::milliseconds timeout{5000};  // for each source's request
};

// {"songs": [...]}: up to 25 local results, then up to 25 Navidrome results. A blank query asks
// no source; a source that fails, is slow or answers an unexpected shape contributes nothing.
common::json search_sources(std::string_view query, const SearchSources& sources);

// GET "/api/search?q=<text>".
RouteResult get_search(QueueServer& server, const GuestRequest& request);

}  // namespace queue_server
