// GET "/rest/getArtistInfo2": a library artist's biography and picture from the encyclopaedia,
// cached in memory per artist id (hits for a day, misses for an hour).
#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "local_server/api.hpp"
#include "local_server/bio_lookup.hpp"

namespace local_server {

struct CachedArtistBio {
  std::string biography;  // may be empty
  std::string image_url;  // may be empty
  std::chrono::steady_clock::time_point fetched_at;
};

// The look-up settings and the cache of one server. The two locks are never held together,
// and neither during a look-up.
struct BioState {
  mutable std::mutex config_mutex;
  BiosConfig config;  // guarded by config_mutex

  mutable std::mutex cache_mutex;
  std::unordered_map<std::string, CachedArtistBio> cache;  // artist id -> entry; never pruned
};

void set_bios_config(BioState& state, BiosConfig config);

EndpointResult get_artist_info2(LocalServer& server, const ApiRequest& request);

}  // namespace local_server
