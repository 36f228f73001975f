// Artist biographies from the encyclopaedia: a direct guess of the English article, else the
// artist's MusicBrainz relations (an English Wikipedia article, or a Wikidata item's English
// site link), and the article's page summary for the text and the picture.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace local_server {

struct BiosConfig {
  std::string musicbrainz_base = "https://musicbrainz.org";
  std::string wikidata_base = "https://www.wikidata.org";
  std::string wikipedia_base = "https://en.wikipedia.org";
  // Relation addresses that name an English article or a Wikidata item.
  std::string wikipedia_article_prefix = "https://en.wikipedia.org/wiki/";
  std::string wikidata_item_prefix = "https://www.wikidata.org/wiki/";
  // The operator's contact address, sent in the User-Agent as the services ask.
  std::string contact = "contact@jivelantern.io";
  // MusicBrainz allows about one request a second: the pause between its two requests.
  std::chrono::milliseconds musicbrainz_pause{1100};
  // After a throttling answer (429, 503) the n-th wait lasts n times this.
  std::chrono::milliseconds throttle_wait{700};
  // The clock that ages cache entries; tests move it forward.
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

struct PageSummary {
  std::string extract;    // trimmed, may be empty
  std::string image_url;  // may be empty
  bool disambiguation = false;
};

// The words of text (split at white space) joined with "_".
std::string underscored(std::string_view text);

// GET with the service User-Agent: the body of a 200 answer (at most 10 MiB, invalid UTF-8
// replaced). A 429 or 503 answer is retried twice after growing waits; any other answer or a
// transport failure gives nothing.
std::optional<std::string> http_get(const std::string& url, const BiosConfig& config);

// The page summary of an English article, or nothing when it cannot be fetched or parsed.
std::optional<PageSummary> wikipedia_summary(std::string_view title, const BiosConfig& config);

// The English article title of a Wikidata item, or nothing.
std::optional<std::string> wikidata_enwiki_title(std::string_view item_id, const BiosConfig& config);

// The whole chain for an artist name: a usable summary (no disambiguation page, non-empty
// extract), or nothing when every step failed.
std::optional<PageSummary> find_artist_bio(std::string_view name, const BiosConfig& config);

}  // namespace local_server
