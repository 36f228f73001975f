// GET "/ping", GET "/rest/ping", POST "/scan", GET "/library", GET "/library/ids" and
// GET "/library/status".
#include <algorithm>
#include <charconv>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/json_object.hpp"
#include "common/text.hpp"
#include "local_server/api.hpp"
#include "local_server/local_server.hpp"

namespace local_server {
namespace {

// Cap on the POST /scan body, 8 KiB: it holds only a folder path.
constexpr std::size_t max_scan_body = 8192;

// Rejects by the declared length before any body is read.
bool declared_length_too_large(const http::Request& raw) {
  const auto length = raw.first_header("content-length");
  if (!length) return false;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), value);
  // A length too large for 64 bits counts as too large.
  if (error == std::errc::result_out_of_range) return true;
  // Only a fully numeric value over the cap is rejected here; "9000" is, while "12abc" or a
  // missing header is left to read_body, which is given the same cap.
  return error == std::errc() && end == length->data() + length->size() && value > max_scan_body;
}

}  // namespace

EndpointResult ping(LocalServer&, const ApiRequest&) { return resp_json(common::json{{"ok", true}}); }

EndpointResult subsonic_ping(LocalServer&, const ApiRequest&) { return sub_ok(); }

EndpointResult post_scan(LocalServer& server, const ApiRequest& request) {
  if (declared_length_too_large(request.raw)) return std::unexpected("request body too large");
  auto body = request.raw.read_body(max_scan_body);
  if (!body) return std::unexpected(body.error());
  if (!common::is_valid_utf8(*body)) return std::unexpected("request body is not valid UTF-8");

  auto value = common::parse_json_object(*body);
  if (!value) return std::unexpected(value.error());
  if (!value->contains("path") || !(*value)["path"].is_string()) {
    return std::unexpected("missing path");
  }
  const std::string& path = (*value)["path"].get_ref<const std::string&>();
  // Only absolute paths, those starting with '/', are accepted.
  if (path.empty() || !path.starts_with('/')) return std::unexpected("path must be absolute");
  const bool started = start_scan(server.library(), path);
  // start_scan gives false when a scan already runs; scanning stays true either way, and started
  // says whether this request began it.
  return resp_json(common::json{{"ok", true}, {"scanning", true}, {"started", started}});
}

// Sent chunked, each piece written when the one before it is gone: a large library's text is
// never held whole. The writer reads the state, which the body keeps alive.
EndpointResult get_library(LocalServer& server, const ApiRequest&) {
  // The writer holds a reference to the state; the read lambda captures the shared_ptr so the
  // state outlives the stream.
  auto writer = std::make_shared<LibraryJsonWriter>(*server.library());
  http::Response response = json_response({});
  response.body = http::StreamBody{
      .read = [state = server.library(), writer, piece = std::string(), offset = std::size_t{0}](
                  std::span<char> buffer) mutable -> std::expected<std::size_t, std::string> {
        std::size_t filled = 0;
        while (filled < buffer.size()) {
          // Current piece used up: fetch the next; an error ends the body with that error.
          if (offset == piece.size()) {
            std::expected<std::string, std::string> next = writer->next();
            if (!next) return std::unexpected(next.error());
            // Empty piece: no more text, so the bytes filled so far are returned.
            if (next->empty()) break;
            piece = std::move(*next);
            offset = 0;
          }
          // Copies what fits in both: buffer 16384 with 10000 filled and 3000 left in the piece
          // copies 3000.
          const std::size_t count = std::min(buffer.size() - filled, piece.size() - offset);
          std::copy_n(piece.data() + offset, count, buffer.data() + filled);
          filled += count;
          offset += count;
        }
        // offset and piece persist across reads, so one piece may span several buffers.
        return filled;
      }};
  return response;
}

EndpointResult get_library_ids(LocalServer& server, const ApiRequest&) {
  return json_response(library_ids_json(*server.library()));
}

EndpointResult get_library_status(LocalServer& server, const ApiRequest&) {
  const LibraryState& state = *server.library();
  // Only library_mutex: the status reads list sizes and the header fields, not the items.
  std::lock_guard lock(state.library_mutex);
  return resp_json(library_status_json(state.library));
}

}  // namespace local_server
