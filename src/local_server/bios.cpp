/*
 * Serves getArtistInfo2 by turning the request's artist id into the library artist's name. A fresh
 * cached entry is answered at once; otherwise find_artist_bio runs the slow look-up, and its
 * result is stored under the id whether or not anything was found. The settings are copied out
 * under config_mutex so the look-up runs with no lock held. The cache lock is taken only briefly
 * to read or to write one entry.
 */
#include "local_server/bios.hpp"

#include <optional>

#include "local_server/local_server.hpp"

namespace local_server {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds hit_lifetime = 24h;
constexpr std::chrono::seconds miss_lifetime = 1h;

// Returns a copy, so the look-up and the clock it carries are used after the lock is released.
BiosConfig config_of(const BioState& state) {
  std::lock_guard lock(state.config_mutex);
  return state.config;
}

// Scans linearly under the library lock and copies the name out, so it stays valid after the lock
// goes. With duplicate ids, the first artist in library order wins.
std::optional<std::string> artist_name(const LibraryState& state, std::string_view id) {
  std::lock_guard lock(state.library_mutex);
  for (const LocalArtist& artist : state.library.artists) {
    if (artist.id == id) return artist.name;
  }
  return std::nullopt;
}

// The entry when it is younger than its lifetime.
std::optional<CachedArtistBio> fresh_entry(const BioState& state, const std::string& id,
                                           std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(state.cache_mutex);
  const auto it = state.cache.find(id);
  if (it == state.cache.end()) return std::nullopt;
  const CachedArtistBio& entry = it->second;
  // An entry counts as a hit when either text is non-empty; an all-empty entry is a remembered
  // miss with the shorter lifetime. Example: a miss fetched 61 minutes ago is stale, while a hit
  // fetched 23 hours ago is still served.
  const bool hit = !entry.biography.empty() || !entry.image_url.empty();
  if (now - entry.fetched_at > (hit ? hit_lifetime : miss_lifetime)) return std::nullopt;
  return entry;
}

http::Response artist_info(const std::string& biography, const std::string& image_url) {
  // An empty address becomes null in both image fields rather than an empty string.
  const common::json image = image_url.empty() ? common::json(nullptr) : common::json(image_url);
  return sub_ok({{"artistInfo2",
                  {{"biography", biography},
                   {"musicBrainzId", nullptr},
                   {"lastFmUrl", nullptr},
                   {"smallImageUrl", nullptr},
                   {"mediumImageUrl", nullptr},
                   {"largeImageUrl", image},
                   {"artistImageUrl", image},
                   {"similarArtist", common::json::array()}}}});
}

}  // namespace

void set_bios_config(BioState& state, BiosConfig config) {
  std::lock_guard lock(state.config_mutex);
  state.config = std::move(config);
}

EndpointResult get_artist_info2(LocalServer& server, const ApiRequest& request) {
  const auto id = request.param("id");
  const std::optional<std::string> name = id ? artist_name(*server.library(), *id) : std::nullopt;
  // A missing or unknown id, or an artist with an empty name, gets an empty biography without any
  // look-up and without touching the cache.
  if (!name || name->empty()) return artist_info("", "");

  BioState& state = server.bios();
  const BiosConfig config = config_of(state);
  const std::string artist_id(*id);
  // config.now() is the configurable clock, so tests can age entries by moving it.
  if (const auto cached = fresh_entry(state, artist_id, config.now())) {
    return artist_info(cached->biography, cached->image_url);
  }

  // The look-up runs with no lock held, so two requests for the same id may both fetch; the later
  // store replaces the earlier entry.
  const std::optional<PageSummary> found = find_artist_bio(*name, config);
  CachedArtistBio entry{.biography = found ? found->extract : "",
                        .image_url = found ? found->image_url : "",
                        .fetched_at = config.now()};
  {
    std::lock_guard lock(state.cache_mutex);
    state.cache.insert_or_assign(artist_id, entry);
  }
  return artist_info(entry.biography, entry.image_url);
}

}  // namespace local_server
