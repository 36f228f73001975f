/*
 * Serves cover images to guests from two sources: a local library server reached over loopback,
 * and a remote Subsonic-style server reached with signed URLs. local_cover and navidrome_cover
 * both work the same way. Each looks in the shared in-memory ArtCache under a key tagged by
 * source, then fetches the cover. A JSON answer becomes a failure text, the real image type is
 * sniffed from the bytes, and the result is stored; navidrome_cover also reads and writes a disk
 * cache between memory and network. The route handlers copy an ArtSources snapshot out of the
 * QueueServer for each request and turn results into byte responses, and clear_covers empties both
 * caches.
 */
#include "queue_server/art_proxy.hpp"

#include <algorithm>
#include <charconv>
#include <memory>
#include <span>
#include <utility>

#include "common/text.hpp"
#include "http/client.hpp"
#include "queue_server/md5.hpp"
#include "queue_server/subsonic_auth.hpp"

namespace queue_server {
namespace {

using common::json;
using Clock = std::chrono::steady_clock;

// Navidrome covers longer than this are cut; local covers longer than this are passed through
// as they arrive instead of being held (and kept) in memory.
constexpr std::size_t max_navidrome_cover = 4 * 1024 * 1024;
// Local fetches are capped at the cache's largest entry, so every body that arrives in full can be
// stored; a longer one fails with too_large, and get_local_art then streams it instead.
constexpr std::size_t max_local_cover = ArtCache::max_entry_bytes;
// get_local_art compares an error against this text exactly to decide whether to stream the cover
// rather than fail.
constexpr std::string_view too_large = "response too large";  // the HTTP client's failure text

// Only 200 through 299 count as success; any other status, e.g. 304, becomes the failure text
// "HTTP status 304".
bool is_success(unsigned status) { return status >= 200 && status <= 299; }

std::string status_text(unsigned status) { return "HTTP status " + std::to_string(status); }

// The answer's own type, the fallback of sniffing.
std::string claimed_type(std::optional<std::string_view> content_type) {
  // The header value is kept whole, parameters included; only a missing or empty header falls back
  // to JPEG.
  return content_type && !content_type->empty() ? std::string(*content_type) : "image/jpeg";
}

bool is_json_type(std::string_view content_type) {
  // Only the media type before the first ";" is compared, trimmed and lower-cased, so
  // "Application/JSON ; charset=utf-8" matches; without a ";", find gives npos and substr keeps
  // the whole text.
  const std::string_view media_type = common::trim(content_type.substr(0, content_type.find(';')));
  return common::ascii_lower(media_type) == "application/json";
}

// A JSON answer is a failure, never a cover: the local server answers its failures with 200 and
// {"error": text}, a Subsonic server with {"subsonic-response": {"error": {"message": text}}}.
std::string json_failure_text(const std::string& body) {
  // With exceptions turned off, bad JSON gives a discarded value instead of throwing; that value
  // is not an object, so the generic text is returned.
  const json parsed = json::parse(body, nullptr, false);
  const json::json_pointer candidates[] = {json::json_pointer("/error"),
                                           json::json_pointer("/subsonic-response/error/message")};
  if (parsed.is_object()) {
    for (const auto& pointer : candidates) {
      // The first pointer that exists and holds a string wins; a non-string "error" falls through
      // to the Subsonic path and then to the generic text.
      if (parsed.contains(pointer) && parsed[pointer].is_string()) return parsed[pointer].get<std::string>();
    }
  }
  return "cover is not an image";
}

SharedImage make_image(std::string bytes, std::string_view fallback) {
  // The stored type comes from the bytes' own signature; the fallback (the claimed or assumed
  // type) is used only when no signature matches.
  std::string type = sniff_image_type(bytes, fallback);
  return std::make_shared<const ArtImage>(ArtImage{std::move(type), std::move(bytes)});
}

struct Download {
  std::string bytes;
  std::string type;  // as the source claimed it
};

// At most max_navidrome_cover bytes of the body, within the time limit as a whole.
std::expected<Download, std::string> download_capped(const std::string& url, std::chrono::milliseconds timeout) {
  // One deadline covers the whole body. It is checked only between reads, so the last read can
  // finish after it.
  const Clock::time_point deadline = Clock::now() + timeout;
  auto stream = http::open_stream(url, {.timeout = timeout});
  if (!stream) return std::unexpected(stream.error());
  if (!is_success(stream->status())) return std::unexpected(status_text(stream->status()));
  Download download{.type = claimed_type(stream->header("content-type"))};
  char buffer[16384];
  // Reading stops at exactly max_navidrome_cover bytes without an error, so a longer body is cut
  // rather than refused. Each read asks for at most the room left: with 1000 bytes to go, at most
  // 1000 of the 16384-byte buffer is used.
  while (download.bytes.size() < max_navidrome_cover) {
    if (Clock::now() > deadline) {
      return std::unexpected("cover download timed out after " + std::to_string(timeout.count()) + " ms");
    }
    const std::size_t room = std::min(sizeof buffer, max_navidrome_cover - download.bytes.size());
    const auto count = stream->read(std::span(buffer, room));
    if (!count) return std::unexpected(count.error());
    // A read of zero bytes marks the end of the body.
    if (*count == 0) break;
    download.bytes.append(buffer, *count);
  }
  return download;
}

ArtSources navidrome_sources(QueueServer& server) {
  ArtSources sources{.navidrome = server.nav_config()};
  // A disk cache is used only when the server has a cache directory; otherwise navidrome_cover
  // goes straight from memory to the network.
  if (auto dir = server.art_cache_dir()) sources.disk = DiskCache{std::move(*dir), server.art_cache_limit()};
  return sources;
}

std::string local_art_url(const LocalLink& local, std::string_view id) {
  return "http://127.0.0.1:" + std::to_string(local.port) + "/art?id=" + common::percent_encode(id);
}

// A local cover too long for the memory cache, streamed from the local server to the guest.
RouteResult streamed_local_cover(const ArtSources& sources, std::string_view id) {
  // This is a second request for the same cover: the first one, through http::get, gave up once
  // the body passed max_local_cover.
  auto stream = http::open_stream(local_art_url(sources.local, id), {.timeout = sources.timeout});
  if (!stream) return std::unexpected(stream.error());
  if (!is_success(stream->status())) return std::unexpected(status_text(stream->status()));
  std::optional<std::uint64_t> length;
  // Content-Length is passed on only when the whole header parses as an unsigned decimal;
  // otherwise the body goes out without a declared length.
  if (const auto declared = stream->header("content-length")) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(declared->data(), declared->data() + declared->size(), value);
    if (error == std::errc() && end == declared->data() + declared->size()) length = value;
  }
  // The empty body is replaced by the stream just below; false makes the answer no-store.
  http::Response response = bytes_response(claimed_type(stream->header("content-type")), "", false);
  // The stream moves into a shared_ptr so the copyable read callback can own it, keeping the
  // connection open after this function returns, for as long as the response body is being read.
  auto source = std::make_shared<http::ClientStream>(std::move(*stream));
  response.body = http::StreamBody{.read = [source](std::span<char> buffer) { return source->read(buffer); },
                                   .length = length};
  return response;
}

// The cover id in a route's path, which the page percent-encoded once.
std::string path_id(const GuestRequest& request, std::string_view prefix) {
  // Strips the route prefix and then decodes once, so "/art/local/a%2Fb" gives the id "a/b".
  return common::percent_decode(std::string_view(request.path).substr(prefix.size()));
}

RouteResult image_response(const std::expected<SharedImage, std::string>& image, bool cacheable) {
  if (!image) return std::unexpected(image.error());
  return bytes_response((*image)->content_type, (*image)->bytes, cacheable);
}

}  // namespace

// Signatures are tested in order against the start of the bytes; the WebP test needs at least 12
// bytes because its second mark sits at offsets 8 to 11.
std::string sniff_image_type(std::string_view bytes, std::string_view fallback) {
  using namespace std::string_view_literals;
  if (bytes.starts_with("\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (bytes.starts_with("\xff\xd8\xff"sv)) return "image/jpeg";
  if (bytes.starts_with("GIF87a"sv) || bytes.starts_with("GIF89a"sv)) return "image/gif";
  if (bytes.size() >= 12 && bytes.starts_with("RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv) return "image/webp";
  if (bytes.starts_with("BM"sv)) return "image/bmp";
  return std::string(fallback);
}

std::uint32_t cover_size(std::optional<std::string_view> parameter) {
  std::uint32_t size = 0;
  // Worked cases: missing, "", "abc", "300px", "-5" and an overflowing "99999999999" all give 300;
  // "10" gives 50; "4096" gives 2048; "640" stays 640.
  if (!parameter) return 300;
  const char* end = parameter->data() + parameter->size();
  const auto [stop, error] = std::from_chars(parameter->data(), end, size);
  if (error != std::errc() || stop != end) return 300;
  return std::clamp<std::uint32_t>(size, 50, 2048);
}

std::expected<SharedImage, std::string> local_cover(ArtCache& cache, const ArtSources& sources,
                                                    std::string_view id) {
  // The "L:" tag keeps local keys apart from "N:" keys, so local and remote covers with the same
  // id never share an entry.
  const std::string key = "L:v2:" + std::string(id);
  // The memory cache is consulted before the enabled check, so a cover cached earlier is still
  // served after the local library is switched off.
  if (SharedImage cached = cached_image(cache, key)) return cached;
  if (!sources.local.enabled) return std::unexpected("local library not enabled");
  auto reply = http::get(local_art_url(sources.local, id), {.timeout = sources.timeout, .max_body = max_local_cover});
  if (!reply) return std::unexpected(reply.error());
  if (!is_success(reply->status)) return std::unexpected(status_text(reply->status));
  const std::string type = claimed_type(reply->header("content-type"));
  // A JSON answer is returned as a failure and never cached, so the next request for that cover
  // tries the server again.
  if (is_json_type(type)) return std::unexpected(json_failure_text(reply->body));
  SharedImage image = make_image(std::move(reply->body), type);
  cache_image(cache, key, image);
  return image;
}

std::expected<SharedImage, std::string> navidrome_cover(ArtCache& cache, const ArtSources& sources,
                                                        std::string_view id, std::uint32_t size) {
  if (!sources.navidrome) return std::unexpected("navidrome not registered");
  const NavConfig& navidrome = *sources.navidrome;
  // The MD5 of the server URL keeps covers from different servers apart, and the size makes each
  // edge length its own entry, e.g. "N:<32 hex digits>:abc:300".
  const std::string key =
      "N:" + md5_hex(navidrome.url) + ":" + std::string(id) + ":" + std::to_string(size);
  if (SharedImage cached = cached_image(cache, key)) return cached;
  if (sources.disk) {
    // Disk entries store only bytes, so their type is sniffed again with JPEG as the fallback, and
    // a hit is promoted into memory.
    if (std::optional<std::string> bytes = read_disk_entry(sources.disk->dir, key)) {
      SharedImage image = make_image(std::move(*bytes), "image/jpeg");
      cache_image(cache, key, image);
      return image;
    }
  }
  const std::string url = subsonic_url(navidrome, "getCoverArt") + "&id=" + common::percent_encode(id) +
                          "&size=" + std::to_string(size);
  auto download = download_capped(url, sources.timeout);
  if (!download) return std::unexpected(download.error());
  // An empty body is refused before anything is written to either cache.
  if (download->bytes.empty()) return std::unexpected("empty cover");
  if (is_json_type(download->type)) return std::unexpected(json_failure_text(download->bytes));
  // Only a body that passed the empty and JSON checks reaches the disk; it is written before it
  // goes into memory.
  if (sources.disk) write_disk_entry(*sources.disk, key, download->bytes);
  SharedImage image = make_image(std::move(download->bytes), download->type);
  cache_image(cache, key, image);
  return image;
}

json clear_covers(ArtCache& cache, const std::optional<std::filesystem::path>& disk_dir) {
  const std::size_t memory = clear_memory(cache);
  // With no disk directory, nothing is deleted and the disk count reports 0.
  const std::size_t disk = disk_dir ? clear_disk(*disk_dir) : 0;
  return json{{"ok", true}, {"memory", memory}, {"disk", disk}};
}

RouteResult get_local_art(QueueServer& server, const GuestRequest& request) {
  // Only the local link is copied in: navidrome and disk stay empty, and the timeout keeps its
  // 5000 ms default.
  const ArtSources sources{.local = server.local_link()};
  const std::string id = path_id(request, local_art_prefix);
  const auto image = local_cover(server.art_cache(), sources, id);
  // Streaming is chosen only on the exact too_large text; every other failure becomes an error
  // response.
  if (!image && image.error() == too_large) return streamed_local_cover(sources, id);
  // Local covers are sent as no-store, while covers from the remote server are marked cacheable.
  return image_response(image, false);
}

RouteResult get_navidrome_art(QueueServer& server, const GuestRequest& request) {
  const auto size = request.query.find("size");
  const std::uint32_t edge =
      cover_size(size == request.query.end() ? std::nullopt : std::optional<std::string_view>(size->second));
  const std::string id = path_id(request, navidrome_art_prefix);
  return image_response(navidrome_cover(server.art_cache(), navidrome_sources(server), id, edge), true);
}

RouteResult post_art_clear(QueueServer& server, const GuestRequest&) {
  // Clears the memory cache and, when the server has a cache directory, the disk cache too.
  return json_response(clear_covers(server.art_cache(), server.art_cache_dir()));
}

}  // namespace queue_server
