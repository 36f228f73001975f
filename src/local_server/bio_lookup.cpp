/*
 * Looks up a short artist biography on Wikipedia. find_artist_bio first tries the artist name
 * itself as an article title. When that page is missing, a disambiguation or empty, it finds the
 * artist on MusicBrainz and follows its URL relations to a Wikipedia article or to a Wikidata
 * item's English site link, then fetches that summary. Every request goes through http_get, which
 * bounds the body size, sends a user agent carrying the configured contact, and retries throttled
 * answers. Each step returns nothing on any failure.
 */
#include "local_server/bio_lookup.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <thread>

#include "common/json.hpp"
#include "common/log.hpp"
#include "common/text.hpp"
#include "http/client.hpp"

namespace local_server {
namespace {

using common::json;

constexpr std::size_t max_answer_bytes = 10 * 1024 * 1024;
constexpr int max_attempts = 3;
constexpr std::size_t min_relation_length = 30;

std::optional<json> get_json(const std::string& url, const BiosConfig& config) {
  const std::optional<std::string> body = http_get(url, config);
  if (!body) return std::nullopt;
  // Parsed without exceptions; malformed text comes back discarded and becomes nothing.
  json value = json::parse(*body, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// value[key] when value is an object holding a string there.
std::optional<std::string> string_member(const json& value, const std::string& key) {
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

const json* object_member(const json& value, const std::string& key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() || !it->is_object() ? nullptr : &*it;
}

std::string_view last_segment(std::string_view address) {
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole text is returned.
  return address.substr(address.rfind('/') + 1);
}

bool usable(const std::optional<PageSummary>& summary) {
  // A disambiguation page or an empty extract sends the lookup on to the next source.
  return summary && !summary->disambiguation && !summary->extract.empty();
}

// The MusicBrainz id of the best match for the artist name.
std::optional<std::string> musicbrainz_artist_id(std::string_view name, const BiosConfig& config) {
  // The name goes inside quotes in the search query, and limit=1 keeps only the service's
  // first-ranked artist.
  const std::string query =
      "artistname:\"" + std::string(name) + "\" AND (type:group OR type:person)";
  const auto answer = get_json(config.musicbrainz_base + "/ws/2/artist?query=" +
                                   common::percent_encode(query) + "&fmt=json&limit=1&inc=url-rels",
                               config);
  if (!answer || !answer->is_object()) return std::nullopt;
  const auto artists = answer->find("artists");
  if (artists == answer->end() || !artists->is_array() || artists->empty()) return std::nullopt;
  return string_member(artists->front(), "id");
}

// The English article title named by the artist's URL relations: an article address first,
// else the English site link of a Wikidata item.
std::optional<std::string> related_article_title(const std::string& musicbrainz_id,
                                                 const BiosConfig& config) {
  const auto answer = get_json(config.musicbrainz_base + "/ws/2/artist/" +
                                   common::percent_encode(musicbrainz_id) + "?fmt=json&inc=url-rels",
                               config);
  if (!answer || !answer->is_object()) return std::nullopt;
  std::optional<std::string> article;
  std::optional<std::string> item_id;
  if (const auto relations = answer->find("relations"); relations != answer->end() && relations->is_array()) {
    for (const json& relation : *relations) {
      const json* url = object_member(relation, "url");
      const std::optional<std::string> resource = url ? string_member(*url, "resource") : std::nullopt;
      // Resources shorter than min_relation_length are skipped; of the rest, the first of each
      // kind is kept.
      if (!resource || resource->size() < min_relation_length) continue;
      if (!article && resource->starts_with(config.wikipedia_article_prefix)) article = resource;
      if (!item_id && resource->starts_with(config.wikidata_item_prefix)) {
        item_id = std::string(last_segment(*resource));
      }
    }
  }
  if (article) {
    std::string_view address = *article;
    while (address.ends_with('/')) address.remove_suffix(1);
    return std::string(last_segment(address));
  }
  // The article address wins over the Wikidata item, which would cost another request.
  if (item_id) return wikidata_enwiki_title(*item_id, config);
  return std::nullopt;
}

}  // namespace

std::string underscored(std::string_view text) {
  std::string out;
  bool gap = false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // Invalid UTF-8 gives a negative c, and those bytes are copied unchanged instead of being
    // treated as space.
    if (c >= 0 && u_isUWhiteSpace(c)) {
      // Leading space leaves gap false, and a run of spaces becomes one underscore written only
      // before the next character, so "  The  Who " becomes "The_Who".
      gap = !out.empty();
      continue;
    }
    if (gap) out.push_back('_');
    gap = false;
    out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

std::optional<std::string> http_get(const std::string& url, const BiosConfig& config) {
  const http::ClientOptions options{
      .max_body = max_answer_bytes,
      .user_agent = "JiveLantern/3.0 (local-artist-bio; contact " + config.contact + ")",
  };
  // Only 429 and 503 are retried, each time after waiting throttle_wait times the attempt number
  // (1, 2, then 3). A transport error or any other status ends the attempts at once.
  for (int attempt = 1; attempt <= max_attempts; ++attempt) {
    const auto reply = http::get(url, options);
    if (!reply) {
      common::log_line("artist bio look-up failed: " + url + ": " + reply.error());
      return std::nullopt;
    }
    if (reply->status == 200) return common::lossy_utf8(reply->body);
    if (reply->status != 429 && reply->status != 503) return std::nullopt;
    std::this_thread::sleep_for(config.throttle_wait * attempt);
  }
  common::log_line("artist bio look-up throttled, giving up: " + url);
  return std::nullopt;
}

std::optional<PageSummary> wikipedia_summary(std::string_view title, const BiosConfig& config) {
  const auto page = get_json(
      config.wikipedia_base + "/api/rest_v1/page/summary/" + common::percent_encode(title), config);
  if (!page) return std::nullopt;
  PageSummary summary;
  // A page without a type counts as standard.
  summary.disambiguation = string_member(*page, "type").value_or("standard") == "disambiguation";
  summary.extract = common::trim(string_member(*page, "extract").value_or(""));
  // The original image is preferred to the thumbnail.
  for (const char* key : {"originalimage", "thumbnail"}) {
    const json* image = object_member(*page, key);
    if (const auto source = image ? string_member(*image, "source") : std::nullopt) {
      summary.image_url = *source;
      break;
    }
  }
  return summary;
}

std::optional<std::string> wikidata_enwiki_title(std::string_view item_id, const BiosConfig& config) {
  const auto answer = get_json(config.wikidata_base + "/w/api.php?action=wbgetentities&ids=" +
                                   common::percent_encode(item_id) + "&props=sitelinks&format=json",
                               config);
  if (!answer) return std::nullopt;
  const json* entities = object_member(*answer, "entities");
  const json* item = entities ? object_member(*entities, std::string(item_id)) : nullptr;
  const json* sitelinks = item ? object_member(*item, "sitelinks") : nullptr;
  const json* enwiki = sitelinks ? object_member(*sitelinks, "enwiki") : nullptr;
  std::optional<std::string> title = enwiki ? string_member(*enwiki, "title") : std::nullopt;
  // An empty title counts as none, so no summary request is made for it.
  if (title && title->empty()) return std::nullopt;
  return title;
}

std::optional<PageSummary> find_artist_bio(std::string_view name, const BiosConfig& config) {
  name = common::trim(name);
  if (auto guess = wikipedia_summary(underscored(name), config); usable(guess)) return guess;

  const std::optional<std::string> musicbrainz_id = musicbrainz_artist_id(name, config);
  if (!musicbrainz_id) return std::nullopt;
  // Puts the configured pause between the two MusicBrainz requests.
  std::this_thread::sleep_for(config.musicbrainz_pause);
  const std::optional<std::string> title = related_article_title(*musicbrainz_id, config);
  if (!title) return std::nullopt;
  if (auto summary = wikipedia_summary(underscored(*title), config); usable(summary)) return summary;
  return std::nullopt;
}

}  // namespace local_server
