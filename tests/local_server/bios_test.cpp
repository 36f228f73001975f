// Artist biographies: the look-up chain against a loopback server that replays recorded service
// answers, the throttling retries, and the endpoint's answer and cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "common/files.hpp"
#include "http/client.hpp"
#include "local_server/bio_lookup.hpp"
#include "local_server/local_server.hpp"
#include "support/fixture_library.hpp"
#include "support/http_test_server.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using local_server::BiosConfig;
using local_server::PageSummary;

// Fixtures are found from this source file's own path through __FILE__, so the fixtures/bios
// folder must exist at the path the test was compiled from. A missing file throws instead of
// returning empty text.
std::string fixture(const std::string& name) {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / "bios" / name;
  const auto text = common::read_file(path);
  if (!text) throw std::runtime_error("missing fixture " + path.string());
  return *text;
}

// One scripted reply; status defaults to 200 so most scripts give only a body.
struct Answer {
  unsigned status = 200;
  std::string body;
};

// Arrival time is kept so the MusicBrainz pause between requests can be measured.
struct Recorded {
  std::string target;
  std::string user_agent;
  std::chrono::steady_clock::time_point at;
};

// Stands in for all three services: answers by exact request target, the n-th request to a
// target with the n-th scripted answer (the last one repeats), anything else with 404.
class ReplayServices {
 public:
  // Replaces the whole script for that target. Which answer a request gets depends on how many
  // earlier requests to the same target are in the log.
  void answer(const std::string& target, std::vector<Answer> answers) {
    std::lock_guard lock(mutex_);
    script_[target] = std::move(answers);
  }
  // Emptying the log also resets the per-target counts that handle uses, so after this the next
  // request to a target gets its first scripted answer again.
  std::vector<Recorded> take_requests() {
    std::lock_guard lock(mutex_);
    return std::exchange(requests_, {});
  }
  std::vector<std::string> take_targets() {
    std::vector<std::string> targets;
    for (const Recorded& request : take_requests()) targets.push_back(request.target);
    return targets;
  }
  // All three service bases point at the one loopback server. The MusicBrainz pause and the
  // throttle wait are cut to milliseconds so the timing tests run quickly.
  BiosConfig config() const {
    const std::string base = server_.url("");
    return {.musicbrainz_base = base,
            .wikidata_base = base,
            .wikipedia_base = base,
            .contact = "ops@kiosk.test",
            .musicbrainz_pause = 30ms,
            .throttle_wait = 20ms};
  }

 private:
  // seen is counted before the current request is logged, so the first request gets answer 0 and
  // later ones step forward, held at the last answer by min. A script must hold at least one
  // answer, since an empty one makes size() - 1 wrap around.
  http::Response handle(http::Request& request) {
    std::lock_guard lock(mutex_);
    const std::size_t seen = std::count_if(requests_.begin(), requests_.end(),
                                           [&](const Recorded& r) { return r.target == request.target; });
    requests_.push_back({request.target, std::string(request.header("user-agent").value_or("")),
                         std::chrono::steady_clock::now()});
    const auto it = script_.find(request.target);
    if (it == script_.end()) return {.status = 404, .body = R"({"title":"Not found."})"};
    const Answer& answer = it->second[std::min(seen, it->second.size() - 1)];
    return {.status = answer.status, .headers = {{"Content-Type", "application/json"}}, .body = answer.body};
  }

  std::mutex mutex_;
  std::map<std::string, std::vector<Answer>> script_;  // guarded by mutex_
  std::vector<Recorded> requests_;                    // guarded by mutex_
  // Declared last, so the server is built after the mutex and maps its handler uses and destroyed
  // before them.
  test_support::TestServer server_{[this](http::Request& request) { return handle(request); }};
};

const std::string paper_comets_extract =
    "The Paper Comets are an English indie rock band formed in Leeds in 2009.";
const std::string paper_comets_image =
    "https://upload.wikimedia.org/wikipedia/commons/a/ab/Paper_Comets_2019.jpg";

// Builds the exact search target the lookup sends. encoded_name must already be percent-encoded;
// the rest of the query, including limit=1 and url-rels, is fixed.
std::string musicbrainz_search(const std::string& encoded_name) {
  return "/ws/2/artist?query=artistname%3A%22" + encoded_name +
         "%22%20AND%20%28type%3Agroup%20OR%20type%3Aperson%29&fmt=json&limit=1&inc=url-rels";
}

// Scripts four names: a direct article hit; a disambiguation page leading through MusicBrainz to a
// band article; a name reached through a Wikidata site link; and a MusicBrainz search with no
// result.
void answer_recorded_services(ReplayServices& services) {
  services.answer("/api/rest_v1/page/summary/The_Paper_Comets", {{200, fixture("summary_the_paper_comets.json")}});

  services.answer("/api/rest_v1/page/summary/Harbor_Lights", {{200, fixture("summary_harbor_lights_disambiguation.json")}});
  services.answer(musicbrainz_search("Harbor%20Lights"), {{200, fixture("mb_search_harbor_lights.json")}});
  services.answer("/ws/2/artist/6f1c2d3e-4a5b-4c6d-8e7f-9a0b1c2d3e4f?fmt=json&inc=url-rels",
                  {{200, fixture("mb_artist_harbor_lights.json")}});
  services.answer("/api/rest_v1/page/summary/Harbor_Lights_%28band%29", {{200, fixture("summary_harbor_lights_band.json")}});

  services.answer(musicbrainz_search("Juno%20Vale"), {{200, fixture("mb_search_juno_vale.json")}});
  services.answer("/ws/2/artist/a7b8c9d0-1e2f-4a3b-9c4d-5e6f7a8b9c0d?fmt=json&inc=url-rels",
                  {{200, fixture("mb_artist_juno_vale.json")}});
  services.answer("/w/api.php?action=wbgetentities&ids=Q55507777&props=sitelinks&format=json",
                  {{200, fixture("wikidata_q55507777.json")}});
  services.answer("/api/rest_v1/page/summary/Juno_Vale_%28singer%29", {{200, fixture("summary_juno_vale_singer.json")}});

  services.answer(musicbrainz_search("Nobody%20Known"), {{200, fixture("mb_search_empty.json")}});
}

// For each name this checks the result and the exact sequence of targets. The leading and trailing
// spaces in "  Harbor Lights " show that the name is trimmed before it is used.
TEST(BioChain, FollowsTheRecordedServicesToTheRightArticle) {
  ReplayServices services;
  answer_recorded_services(services);
  struct Case {
    std::string name;
    std::optional<PageSummary> expected;
    std::vector<std::string> targets;
  };
  const Case cases[] = {
      // The direct guess hits: one request, the extract trimmed, the original image preferred.
      {"The Paper Comets",
       PageSummary{paper_comets_extract, paper_comets_image, false},
       {"/api/rest_v1/page/summary/The_Paper_Comets"}},
      // A disambiguation page falls through to MusicBrainz; the English article wins over the
      // Wikidata item listed before it and over another language's article; a summary with
      // only a thumbnail gives the thumbnail.
      {"  Harbor Lights ",
       PageSummary{"Harbor Lights is an American folk band from Portland, Maine.",
                   "https://upload.wikimedia.org/wikipedia/commons/thumb/c/cd/Harbor_Lights_live.jpg/"
                   "320px-Harbor_Lights_live.jpg",
                   false},
       {"/api/rest_v1/page/summary/Harbor_Lights", musicbrainz_search("Harbor%20Lights"),
        "/ws/2/artist/6f1c2d3e-4a5b-4c6d-8e7f-9a0b1c2d3e4f?fmt=json&inc=url-rels",
        "/api/rest_v1/page/summary/Harbor_Lights_%28band%29"}},
      // No article for the name: the Wikidata item's English site link names it.
      {"Juno Vale",
       PageSummary{"Juno Vale is a Canadian singer-songwriter.", "", false},
       {"/api/rest_v1/page/summary/Juno_Vale", musicbrainz_search("Juno%20Vale"),
        "/ws/2/artist/a7b8c9d0-1e2f-4a3b-9c4d-5e6f7a8b9c0d?fmt=json&inc=url-rels",
        "/w/api.php?action=wbgetentities&ids=Q55507777&props=sitelinks&format=json",
        "/api/rest_v1/page/summary/Juno_Vale_%28singer%29"}},
      // MusicBrainz knows no such artist: the chain ends.
      {"Nobody Known", std::nullopt,
       {"/api/rest_v1/page/summary/Nobody_Known", musicbrainz_search("Nobody%20Known")}},
      // Names reach the services percent-encoded, never pasted as they are.
      {"Sigur & Rós/AC?", std::nullopt,
       {"/api/rest_v1/page/summary/Sigur_%26_R%C3%B3s%2FAC%3F",
        musicbrainz_search("Sigur%20%26%20R%C3%B3s%2FAC%3F")}},
  };
  const BiosConfig config = services.config();
  for (const Case& c : cases) {
    const std::optional<PageSummary> found = local_server::find_artist_bio(c.name, config);
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.name;
    if (found) {
      EXPECT_EQ(found->extract, c.expected->extract) << c.name;
      EXPECT_EQ(found->image_url, c.expected->image_url) << c.name;
    }
    const std::vector<Recorded> requests = services.take_requests();
    std::vector<std::string> targets;
    for (const Recorded& request : requests) {
      targets.push_back(request.target);
      // Every outbound request, to any of the three services, must carry the same User-Agent built
      // from the configured contact.
      EXPECT_EQ(request.user_agent, "JiveLantern/3.0 (local-artist-bio; contact ops@kiosk.test)");
    }
    EXPECT_EQ(targets, c.targets) << c.name;
    // In every case with three or more requests, requests 1 and 2 are the MusicBrainz search and
    // the MusicBrainz artist lookup, so their gap must be at least musicbrainz_pause.
    if (requests.size() >= 3) {
      EXPECT_GE(requests[2].at - requests[1].at, config.musicbrainz_pause) << "MusicBrainz pause, " << c.name;
    }
  }
}

// The direct guess and the article from the MusicBrainz relation are the same target, so its two
// scripted answers are used in turn: a whitespace-only extract, which counts as empty, and then a
// disambiguation page. That makes four requests and no result.
TEST(BioChain, UnusableArticlesEndTheChainWithoutAResult) {
  ReplayServices services;
  const std::string lookup = "/ws/2/artist/11111111-2222-4333-8444-555555555555?fmt=json&inc=url-rels";
  services.answer(musicbrainz_search("Ghost%20Band"),
                  {{200, R"({"artists":[{"id":"11111111-2222-4333-8444-555555555555"}]})"}});
  services.answer(lookup,
                  {{200, R"({"relations":[{"url":{"resource":"https://en.wikipedia.org/wiki/Ghost_Band"}}]})"}});
  // The direct guess has an empty extract; the related article is a disambiguation page.
  services.answer("/api/rest_v1/page/summary/Ghost_Band",
                  {{200, R"({"type":"standard","extract":"  "})"},
                   {200, R"({"type":"disambiguation","extract":"Ghost Band may refer to:"})"}});
  EXPECT_FALSE(local_server::find_artist_bio("Ghost Band", services.config()));
  EXPECT_EQ(services.take_targets().size(), 4u);

  // Answers that are not what the services send give nothing rather than a failure.
  services.answer("/api/rest_v1/page/summary/Broken", {{200, "<html>not json</html>"}});
  EXPECT_FALSE(local_server::wikipedia_summary("Broken", services.config()));
  services.answer("/w/api.php?action=wbgetentities&ids=Q1&props=sitelinks&format=json",
                  {{200, R"({"entities":{"Q1":{"sitelinks":{"enwiki":{"title":""}}}}})"}});
  EXPECT_FALSE(local_server::wikidata_enwiki_title("Q1", services.config()));
}

// 429 and 503 are retried, with at most three requests in all; the cases expect at least 6 and 3
// throttle waits in total. Other failing statuses, including a redirect, are not retried. Invalid
// UTF-8 is replaced by U+FFFD, and a body over 10 MiB gives nothing.
TEST(BioHttpGet, RetriesThrottlingWithGrowingWaits) {
  ReplayServices services;
  const BiosConfig config = services.config();
  // One byte over 10 MiB.
  const std::string oversized(10 * 1024 * 1024 + 1, 'x');
  struct Case {
    std::string target;
    std::vector<Answer> answers;
    std::optional<std::string> body;
    std::size_t requests;
    std::chrono::milliseconds least_wait;
  };
  const Case cases[] = {
      {"/throttled", {{429, ""}}, std::nullopt, 3, 6 * config.throttle_wait},
      {"/busy-then-ok", {{503, ""}, {429, ""}, {200, "finally"}}, "finally", 3, 3 * config.throttle_wait},
      {"/server-error", {{500, "oops"}}, std::nullopt, 1, 0ms},
      {"/moved", {{301, ""}}, std::nullopt, 1, 0ms},
      {"/latin1", {{200, "caf\xe9"}}, "caf\xef\xbf\xbd", 1, 0ms},
      {"/oversized", {{200, oversized}}, std::nullopt, 1, 0ms},
  };
  for (const Case& c : cases) {
    services.answer(c.target, c.answers);
    const auto started = std::chrono::steady_clock::now();
    // Any base would do here, since all three point at the same replay server.
    const std::optional<std::string> body = local_server::http_get(services.config().wikipedia_base + c.target, config);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(body, c.body) << c.target;
    EXPECT_EQ(services.take_targets().size(), c.requests) << c.target;
    EXPECT_GE(waited, c.least_wait) << c.target;
  }
}

// Whitespace, including tabs, newlines and the ideographic space U+3000, is trimmed at the ends
// and each inner run becomes one underscore. All-whitespace input gives an empty string.
TEST(BioText, UnderscoredJoinsTheWordsWithUnderscores) {
  EXPECT_EQ(local_server::underscored("  The \t Paper\nComets "), "The_Paper_Comets");
  EXPECT_EQ(local_server::underscored("Björk\u3000Guðmundsdóttir"), "Björk_Guðmundsdóttir");
  EXPECT_EQ(local_server::underscored(" \n "), "");
}

// The endpoint over loopback HTTP, on a scanned library, with the cache clock under the test's control.
class ArtistInfoTest : public ::testing::Test {
 protected:
  // Scans two songs to get real artist ids and replaces the lookup clock with one that reads the
  // shared atomic seconds. The lambda holds its own copy of the shared pointer, so the counter
  // outlives the fixture member if the server keeps the config longer.
  void SetUp() override {
    test_support::write_song(music.path() / "comets.mp3", {.title = "Glow", .artist = "The Paper Comets"});
    test_support::write_song(music.path() / "nobody.mp3", {.title = "Echo", .artist = "Nobody Known"});
    const local_server::Library library = test_support::scan_and_wait(server->library(), music.path());
    comets_id = test_support::song_titled(library, "Glow").artist_id;
    nobody_id = test_support::song_titled(library, "Echo").artist_id;
    answer_recorded_services(services);
    BiosConfig config = services.config();
    config.now = [clock = clock_seconds] {
      return std::chrono::steady_clock::time_point(std::chrono::seconds(clock->load()));
    };
    local_server::set_bios_config(server->bios(), std::move(config));
  }

  std::string info(const std::string& query) const {
    const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/rest/getArtistInfo2" + query;
    return http::get(url, {})->body;
  }
  // Requests the artist after the clock moved to `at` seconds; returns how many outbound
  // requests that took.
  std::size_t requests_at(std::int64_t at, const std::string& id) {
    clock_seconds->store(at);
    info("?id=" + id);
    return services.take_targets().size();
  }

  test_support::TempDir music;
  ReplayServices services;
  // Starts at 1000 seconds; the tests move time only by storing into this counter.
  std::shared_ptr<std::atomic<std::int64_t>> clock_seconds = std::make_shared<std::atomic<std::int64_t>>(1000);
  std::shared_ptr<local_server::LocalServer> server = *local_server::LocalServer::start("127.0.0.1", 0);
  std::string comets_id;
  std::string nobody_id;
};

// Keys come out in sorted order, and the found image fills both artistImageUrl and largeImageUrl.
// A missing or unknown id answers an empty biography without any outbound request, and a known
// artist with no article also gets the empty shape.
TEST_F(ArtistInfoTest, AnswersTheBiographyInTheSubsonicShape) {
  EXPECT_EQ(info("?id=" + comets_id),
            R"({"subsonic-response":{"artistInfo2":{"artistImageUrl":")" + paper_comets_image +
                R"(","biography":")" + paper_comets_extract +
                R"(","largeImageUrl":")" + paper_comets_image +
                R"(","lastFmUrl":null,"mediumImageUrl":null,"musicBrainzId":null,"similarArtist":[],)"
                R"("smallImageUrl":null},"status":"ok","type":"local","version":"1.16.1"}})");

  const std::string empty =
      R"({"subsonic-response":{"artistInfo2":{"artistImageUrl":null,"biography":"","largeImageUrl":null,)"
      R"("lastFmUrl":null,"mediumImageUrl":null,"musicBrainzId":null,"similarArtist":[],"smallImageUrl":null},)"
      R"("status":"ok","type":"local","version":"1.16.1"}})";
  // Clears the request from the first call so the emptiness check below sees only the unknown-id
  // calls.
  services.take_requests();
  EXPECT_EQ(info(""), empty);
  EXPECT_EQ(info("?id=0123456789abcdef"), empty);
  EXPECT_TRUE(services.take_requests().empty()) << "unknown artists are not looked up";
  EXPECT_EQ(info("?id=" + nobody_id), empty) << "a miss answers an empty biography";
}

// A hit stays cached through exactly one day: +86400 s is served from the cache and +86401 s
// fetches again. The refetch restarts the day, so 1000 + 2*day, one second short of a day after
// it, is still cached. A miss costs two requests, the Wikipedia guess and the MusicBrainz search,
// and is cached through exactly one hour.
TEST_F(ArtistInfoTest, CachesHitsForADayAndMissesForAnHour) {
  constexpr std::int64_t day = 86400;
  constexpr std::int64_t hour = 3600;
  EXPECT_EQ(requests_at(1000, comets_id), 1u);
  EXPECT_EQ(requests_at(1000 + day, comets_id), 0u);
  EXPECT_EQ(requests_at(1000 + day + 1, comets_id), 1u);
  EXPECT_EQ(requests_at(1000 + 2 * day, comets_id), 0u) << "the refreshed entry counts from its own fetch";

  EXPECT_EQ(requests_at(1000, nobody_id), 2u);
  EXPECT_EQ(requests_at(1000 + hour, nobody_id), 0u);
  EXPECT_EQ(requests_at(1000 + hour + 1, nobody_id), 2u);
}

}  // namespace
