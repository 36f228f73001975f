#include "local_server/radio_relay.hpp"

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "common/log.hpp"
#include "local_server/local_server.hpp"
#include "local_server/station_address.hpp"

namespace local_server {
namespace {

constexpr std::string_view browser_user_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/126.0.0.0 Safari/537.36 Edg/126.0.0.0";
constexpr std::string_view audio_accept = "audio/mpeg,audio/*;q=0.9,*/*;q=0.8";
constexpr int max_redirects = 5;
constexpr int reconnect_attempts = 5;
constexpr std::chrono::milliseconds reconnect_step{250};

// Why a station could not be opened.
struct StationFailure {
  enum class Kind {
    unreachable,  // no connection, DNS error, time-out: worth another attempt
    status,       // an answer other than 200
    refused,      // a redirect to an address that fails the station checks
  };
  Kind kind;
  unsigned status = 0;
  std::string text;  // the transport error or the check's failure text
};

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// GET of the station with the relay's headers. Redirects are followed here rather than by the
// client, so that every address on the way passes the same checks as the station's own; the
// addresses names resolve to are checked too, so a public name cannot lead onto this machine.
std::expected<http::ClientStream, StationFailure> open_station(const RadioStitchReader& station) {
  const http::ClientOptions options{
      .headers = {{"User-Agent", station.user_agent}, {"Accept", station.accept}, {"Accept-Encoding", "identity"}},
      .allow_address = [allow_loopback = station.allow_loopback](const std::string& address) {
        return !is_refused_peer_address(address, allow_loopback);
      }};
  std::string url = station.url;
  for (int redirects = 0;; ++redirects) {
    auto stream = http::open_stream(url, options);
    if (!stream) {
      return std::unexpected(StationFailure{.kind = StationFailure::Kind::unreachable, .text = stream.error()});
    }
    const unsigned status = stream->status();
    if (status == 200) return std::move(*stream);
    const auto location = stream->header("location");
    if (!is_redirect(status) || !location || redirects == max_redirects) {
      return std::unexpected(StationFailure{.kind = StationFailure::Kind::status, .status = status});
    }
    url = resolve_location(url, *location);
    if (auto checked = check_station_url(url, station.allow_loopback); !checked) {
      return std::unexpected(StationFailure{.kind = StationFailure::Kind::refused, .text = checked.error()});
    }
  }
}

// The answer to the player when the station cannot be opened at the start.
std::string failure_text(const StationFailure& failure) {
  switch (failure.kind) {
    case StationFailure::Kind::unreachable:
      return "radio proxy: upstream unreachable";
    case StationFailure::Kind::status:
      return "radio proxy: upstream " + std::to_string(failure.status);
    case StationFailure::Kind::refused:
      return failure.text;
  }
  std::unreachable();
}

// Replaces the reader's body with a new connection to the station. Transport failures are tried
// again, with growing pauses; an answer that is not 200 ends the attempts at once.
std::expected<void, std::string> refetch(RadioStitchReader& reader) {
  reader.body.reset();
  for (int attempt = 1; attempt <= reconnect_attempts; ++attempt) {
    auto opened = open_station(reader);
    if (opened) {
      reader.body = std::move(*opened);
      return {};
    }
    switch (opened.error().kind) {
      case StationFailure::Kind::status:
        return std::unexpected("upstream " + std::to_string(opened.error().status));
      case StationFailure::Kind::refused:
        return std::unexpected(opened.error().text);
      case StationFailure::Kind::unreachable:
        std::this_thread::sleep_for(reconnect_step * attempt);
        break;
    }
  }
  return std::unexpected("reconnect failed");
}

// The stream goes on when the refetch worked; its failure only ends the stream.
bool reconnected(RadioStitchReader& reader) {
  auto result = refetch(reader);
  if (!result) common::log_line("radio relay ends: " + result.error());
  return result.has_value();
}

}  // namespace

std::expected<std::size_t, std::string> RadioStitchReader::read(std::span<char> buffer) {
  if (!body && !reconnected(*this)) return 0;
  auto got = body->read(buffer);
  if (got && *got > 0) return got;
  // The upstream body ended (0) or broke (an error, returned when no reconnect succeeds).
  if (!reconnected(*this)) return got;
  return body->read(buffer);
}

EndpointResult handle_radio_stream(LocalServer& server, const ApiRequest& request) {
  const std::optional<std::string_view> url = request.param("url");
  if (!url) return std::unexpected("missing url");
  const bool allow_loopback = server.radio_loopback_allowed();
  if (auto checked = check_station_url(*url, allow_loopback); !checked) {
    return std::unexpected(checked.error());
  }

  auto reader =
      std::make_shared<RadioStitchReader>(RadioStitchReader{.url = std::string(*url),
                                                            .user_agent = std::string(browser_user_agent),
                                                            .accept = std::string(audio_accept),
                                                            .allow_loopback = allow_loopback});
  auto opened = open_station(*reader);
  if (!opened) {
    if (opened.error().kind == StationFailure::Kind::unreachable) {
      common::log_line("radio relay: upstream unreachable: " + opened.error().text);
    }
    return std::unexpected(failure_text(opened.error()));
  }
  const std::string content_type(opened->header("content-type").value_or("audio/mpeg"));
  reader->body = std::move(*opened);

  http::Response response;
  response.headers = {header("Content-Type", content_type), header("Cache-Control", "no-store")};
  response.body = http::StreamBody{.read = [reader](std::span<char> buffer) { return reader->read(buffer); }};
  return response;
}

}  // namespace local_server
