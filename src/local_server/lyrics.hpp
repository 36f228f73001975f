// Lyrics from side files next to a song's audio file ("lrc" timed lyrics, else "txt" plain
// text), read from disk on every request.
#pragma once
#include "local_server/api.hpp"

namespace local_server {

// GET "/lyrics?id=": {"value": the side file's text, or null when there is none}.
EndpointResult get_lyrics(LocalServer& server, const ApiRequest& request);
// GET "/rest/getLyricsBySongId?id=": the side file split into (timed) lines.
EndpointResult get_lyrics_by_song_id(LocalServer& server, const ApiRequest& request);

}  // namespace local_server
