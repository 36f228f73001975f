/*
 * Answers a guest's search by asking the local library over loopback, then the registered
 * Navidrome server, and merging both song lists into one shared array. Each source's reply goes
 * through fetch_json, then append_results, which turns each element into one common song shape
 * with result_song. The two SongShape constants hold the member names that differ between sources,
 * so one converter serves both. get_search reads "q" and the server's current local link and
 * Navidrome settings, and wraps the result in a JSON response.
 */
#include "queue_server/search.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "common/text.hpp"
#include "http/client.hpp"
#include "queue_server/subsonic_auth.hpp"

namespace queue_server {
namespace {

using common::json;

// append_results applies this cap to each source on its own, so the merged list holds at most 50
// songs.
constexpr std::size_t max_results_per_source = 25;

// How a source names the members that differ between the two, and where its covers are served.
struct SongShape {
  std::string_view source;
  std::string_view artist_id;
  std::string_view album_id;
  std::string_view cover_art;
  std::string_view cover_route;
};
// The local library uses snake-case ids and serves covers by album id, so cover_art reuses the
// album_id member.
constexpr SongShape local_shape{"local", "artist_id", "album_id", "album_id", "/art/local/"};
constexpr SongShape navidrome_shape{"navidrome", "artistId", "albumId", "coverArt", "/art/nd/"};

// Gives null when object is not an object or lacks key, so callers can walk nested members without
// checking types first.
const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const std::string* text_member(const json& object, std::string_view key) {
  const json* value = member(object, key);
  return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// Integers from 0 to 2^32-1 only: a fraction, a negative or a text counts as absent.
std::optional<std::uint32_t> count_member(const json& object, std::string_view key) {
  const json* value = member(object, key);
  if (!value) return std::nullopt;
  constexpr auto max = std::numeric_limits<std::uint32_t>::max();
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= max) return value->get<std::uint32_t>();
  // Example: 4294967296 is stored unsigned and fails the first bound, then fails this one too, so
  // it counts as absent.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0 && value->get<std::int64_t>() <= max) {
    return static_cast<std::uint32_t>(value->get<std::int64_t>());
  }
  return std::nullopt;
}

json result_song(const json& element, const SongShape& shape) {
  const std::string* id = text_member(element, "id");
  const std::string* title = text_member(element, "title");
  const std::string* artist = text_member(element, "artist");
  // A missing id or title becomes empty text and a missing artist becomes "Unknown Artist", so
  // every entry carries these four members.
  json song = {{"id", id ? *id : ""},
               {"source", shape.source},
               {"title", title ? *title : ""},
               {"artist", artist ? *artist : "Unknown Artist"}};
  // Copies a member only when it is text, renamed to the common name; absent or non-text members
  // are left out, not defaulted.
  const auto copy_text = [&](std::string_view from, const char* to) {
    if (const std::string* value = text_member(element, from)) song[to] = *value;
  };
  copy_text(shape.artist_id, "artistId");
  copy_text("album", "album");
  copy_text(shape.album_id, "albumId");
  if (const std::string* cover = text_member(element, shape.cover_art)) {
    song["coverArt"] = *cover;
    // The cover id is percent-encoded after the source's route, so coverPath names this server's
    // cover route for that source.
    song["coverPath"] = std::string(shape.cover_route) + common::percent_encode(*cover);
  }
  for (const char* key : {"duration", "track"}) {
    // Only whole counts in the uint32 range are copied; a fraction or negative value drops the
    // field without failing the song.
    if (const auto count = count_member(element, key)) song[key] = *count;
  }
  return song;
}

void append_results(json& songs, const json* list, const SongShape& shape) {
  if (!list || !list->is_array()) return;
  std::size_t taken = 0;
  for (const json& element : *list) {
    // taken is compared before it is incremented, so elements 0 to 24 are kept and the loop stops
    // on the 26th.
    if (taken++ == max_results_per_source) break;
    songs.push_back(result_song(element, shape));
  }
}

// The parsed body of a successful answer; nothing on any failure.
std::optional<json> fetch_json(const std::string& url, std::chrono::milliseconds timeout) {
  const auto reply = http::get(url, {.timeout = timeout});
  // A transport failure and a non-2xx status both give nothing, so callers cannot tell them apart.
  if (!reply || reply->status < 200 || reply->status > 299) return std::nullopt;
  // The non-throwing parse marks a malformed body as discarded instead of raising, so it only
  // silences this source.
  json parsed = json::parse(reply->body, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

void append_local_results(json& songs, const std::string& query, const SearchSources& sources) {
  if (!sources.local.enabled) return;
  const std::string url = "http://127.0.0.1:" + std::to_string(sources.local.port) +
                          "/search?q=" + common::percent_encode(query);
  if (const auto answer = fetch_json(url, sources.timeout)) {
    append_results(songs, member(*answer, "songs"), local_shape);
  }
}

void append_navidrome_results(json& songs, const std::string& query, const SearchSources& sources) {
  if (!sources.navidrome) return;
  // songCount asks for 40 songs, though append_results keeps 25; artist and album counts of zero
  // keep the answer to songs.
  const std::string url = subsonic_url(*sources.navidrome, "search3") + "&query=" +
                          common::percent_encode(query) + "&songCount=40&artistCount=0&albumCount=0";
  const auto answer = fetch_json(url, sources.timeout);
  if (!answer) return;
  const json* response = member(*answer, "subsonic-response");
  if (!response) return;
  const json* result = member(*response, "searchResult3");
  // Falls back to searchResult when searchResult3 is absent.
  if (!result) result = member(*response, "searchResult");
  if (result) append_results(songs, member(*result, "song"), navidrome_shape);
}

}  // namespace

json search_sources(std::string_view query, const SearchSources& sources) {
  json songs = json::array();
  // Trimming first means a query of only spaces asks no source and the answer is {"songs": []}.
  const std::string needle(common::trim(query));
  if (!needle.empty()) {
    append_local_results(songs, needle, sources);
    append_navidrome_results(songs, needle, sources);
  }
  return json{{"songs", std::move(songs)}};
}

RouteResult get_search(QueueServer& server, const GuestRequest& request) {
  const auto query = request.query.find("q");
  const SearchSources sources{.local = server.local_link(), .navidrome = server.nav_config()};
  // A missing q becomes empty text, which search_sources answers with an empty list.
  return json_response(search_sources(query == request.query.end() ? "" : query->second, sources));
}

}  // namespace queue_server
