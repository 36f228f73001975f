/*
 * Serves a library file by id over HTTP: a Range header gets 206 with the one requested slice, 416
 * when it cannot be met, and otherwise the whole file. The id is looked up in the library's path
 * index under its mutex. The file is then opened and sized, and its content type is taken from the
 * extension. The body is produced by moving the opened file into it.
 */
#include "local_server/stream.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "common/text.hpp"
#include "local_server/byte_range.hpp"
#include "local_server/local_server.hpp"
#include "local_server/sendable_file.hpp"

namespace local_server {
namespace {

// The path is returned by value so the caller holds no reference into the map once the lock is
// released.
std::optional<std::filesystem::path> path_of(const LibraryState& state, const std::string& id) {
  const std::lock_guard lock(state.paths_mutex);
  const auto found = state.paths.find(id);
  if (found == state.paths.end()) return std::nullopt;
  return found->second;
}

// The view points into request.headers and is valid only while the request lives.
std::optional<std::string_view> range_header(const ApiRequest& request) {
  const auto found = request.headers.find("range");
  if (found == request.headers.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::string mime_for(const std::filesystem::path& path) {
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {"mp3", "audio/mpeg"},       {"m4a", "audio/mp4"},       {"m4b", "audio/mp4"},
      {"aac", "audio/mp4"},        {"ogg", "audio/ogg"},       {"oga", "audio/ogg"},
      {"opus", "audio/ogg"},       {"flac", "audio/flac"},     {"wav", "audio/wav"},
      {"aif", "audio/aiff"},       {"aiff", "audio/aiff"},     {"wma", "audio/x-ms-wma"},
      {"mp4", "video/mp4"},        {"m4v", "video/mp4"},       {"webm", "video/webm"},
      {"mkv", "video/x-matroska"}, {"mov", "video/quicktime"}, {"avi", "video/x-msvideo"},
      {"png", "image/png"},        {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
  };
  // extension() includes the leading dot, so a non-empty result always has at least one character
  // to drop.
  const std::string dotted = path.extension().native();
  if (!dotted.empty() && common::is_valid_utf8(dotted)) {
    // "Song.FLAC" gives "flac" and maps to "audio/flac"; the scan is linear over the table.
    const std::string extension = common::ascii_lower(std::string_view(dotted).substr(1));
    for (const auto& [known, type] : types) {
      if (extension == known) return std::string(type);
    }
  }
  return "application/octet-stream";
}

EndpointResult handle_stream(LocalServer& server, const ApiRequest& request) {
  const std::optional<std::string_view> id = request.param("id");
  if (!id) return std::unexpected("missing id");
  // The id is copied into a std::string because path_of looks it up by string.
  const std::optional<std::filesystem::path> path = path_of(*server.library(), std::string(*id));
  if (!path) return std::unexpected("unknown song");

  auto file = SendableFile::open(*path);
  if (!file) return std::unexpected("open: " + file.error());
  const auto size_read = file->size();
  if (!size_read) return std::unexpected(size_read.error());
  // The size is read from the opened file, not from the index, so ranges are judged against the
  // file as it is now.
  const std::uint64_t size = *size_read;
  const std::string type = mime_for(*path);

  http::Response response;
  // Without a Range header parse_range gets nullopt; the branches below tell its three outcomes
  // apart.
  const RangeRequest range = parse_range(range_header(request), size);
  if (const auto* part = std::get_if<ByteRange>(&range)) {
    response.status = 206;
    response.headers = {
        header("Content-Range", "bytes " + std::to_string(part->start) + "-" + std::to_string(part->end) +
                                    "/" + std::to_string(size)),
        header("Accept-Ranges", "bytes"),
        header("Content-Type", type),
    };
    // ByteRange ends are inclusive: "bytes=0-99" gives start 0 and end 99, a length of 100, and
    // Content-Range "bytes 0-99/size".
    response.body = std::move(*file).body(part->start, part->end - part->start + 1);
  } else if (std::holds_alternative<Unsatisfiable>(range)) {
    // A 416 answer carries no body and no Content-Type, only the total size.
    response.status = 416;
    response.headers = {header("Content-Range", "bytes */" + std::to_string(size))};
  } else {
    // The full answer keeps the Response's default status.
    response.headers = {header("Accept-Ranges", "bytes"), header("Content-Type", type)};
    // Each branch consumes the file at most once, since body takes it as an rvalue.
    response.body = std::move(*file).body(0, size);
  }
  return response;
}

}  // namespace local_server
