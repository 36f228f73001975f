// Text search over the local library: a case-insensitive substring test on song titles, artists
// and albums, album names and artists, and artist names; results in library order.
#pragma once
#include "local_server/api.hpp"

namespace local_server {

// GET "/search?q=": {"albums", "artists", "songs"} as library records, at most 100, 100 and 200.
EndpointResult handle_search(LocalServer& server, const ApiRequest& request);
// GET "/rest/search3?query=": {"searchResult3": {"song", "album", "artist"}} as Subsonic objects,
// limited by songCount (48), albumCount (48) and artistCount (0).
EndpointResult sub_handle_search3(LocalServer& server, const ApiRequest& request);

}  // namespace local_server
