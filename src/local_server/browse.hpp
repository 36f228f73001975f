// The Subsonic read endpoints of the local library (artists, albums, songs, album lists, genres,
// music videos) and the JSON shapes of songs, albums, artists and videos that every Subsonic
// answer of this server uses.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "local_server/api.hpp"
#include "local_server/library.hpp"

namespace local_server {

// The value, or null.
template <typename T>
common::json json_or_null(const std::optional<T>& value) {
  return value ? common::json(*value) : common::json(nullptr);
}

common::json to_sub_song(const LocalSong& song, bool starred);
// created: "" everywhere except in album lists.
common::json to_sub_album(const LocalAlbum& album, std::string created, bool starred);
common::json to_sub_artist(const LocalArtist& artist, bool starred);
// album, songId, coverArt and duration only when present.
common::json to_sub_video(const LocalVideo& video);

// A count parameter: a non-negative decimal integer with an optional leading "+"; fallback when
// the parameter is missing or anything else.
std::uint64_t count_param(const ApiRequest& request, const std::string& name, std::uint64_t fallback);

EndpointResult get_artists(LocalServer& server, const ApiRequest& request);
EndpointResult get_artist(LocalServer& server, const ApiRequest& request);
EndpointResult get_album(LocalServer& server, const ApiRequest& request);
EndpointResult get_song(LocalServer& server, const ApiRequest& request);
EndpointResult get_album_list2(LocalServer& server, const ApiRequest& request);
EndpointResult get_genres(LocalServer& server, const ApiRequest& request);
EndpointResult get_songs_by_genre(LocalServer& server, const ApiRequest& request);
EndpointResult get_music_videos(LocalServer& server, const ApiRequest& request);

}  // namespace local_server
