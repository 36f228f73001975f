#include "local_server/stream.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "common/text.hpp"
#include "local_server/local_server.hpp"
#include "local_server/sendable_file.hpp"

namespace local_server {
namespace {

struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // inclusive
};
struct Unsatisfiable {};
struct WholeFile {};  // no range asked for, or one we do not serve
using RangeRequest = std::variant<WholeFile, ByteRange, Unsatisfiable>;

// A non-negative decimal with an optional leading "+".
std::optional<std::uint64_t> parse_offset(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One range "bytes=START-END" or "bytes=-SUFFIX" against a file of size bytes. Lists of ranges,
// other units and malformed values fall back to the whole file.
RangeRequest parse_range(std::optional<std::string_view> header, std::uint64_t size) {
  constexpr std::string_view unit = "bytes=";
  if (!header || !header->starts_with(unit) || header->size() <= unit.size()) return WholeFile{};
  const std::string_view spec = header->substr(unit.size());
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return WholeFile{};
  const std::string_view start_text = spec.substr(0, dash);
  const std::string_view end_text = spec.substr(dash + 1);

  if (!start_text.empty()) {
    const std::optional<std::uint64_t> start = parse_offset(start_text);
    if (!start) return WholeFile{};
    if (*start >= size) return Unsatisfiable{};
    std::uint64_t end = size - 1;
    if (!end_text.empty()) {
      const std::optional<std::uint64_t> asked = parse_offset(end_text);
      if (!asked) return WholeFile{};
      end = std::min(*asked, end);
    }
    if (end < *start) return WholeFile{};
    return ByteRange{*start, end};
  }

  const std::optional<std::uint64_t> suffix = parse_offset(end_text);
  if (!suffix || *suffix == 0) return WholeFile{};
  const std::uint64_t start = *suffix > size ? 0 : size - *suffix;
  if (start >= size) return Unsatisfiable{};
  return ByteRange{start, size - 1};
}

std::optional<std::filesystem::path> path_of(const LibraryState& state, const std::string& id) {
  const std::lock_guard lock(state.paths_mutex);
  const auto found = state.paths.find(id);
  if (found == state.paths.end()) return std::nullopt;
  return found->second;
}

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
  const std::string dotted = path.extension().native();
  if (!dotted.empty() && common::is_valid_utf8(dotted)) {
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
  const std::optional<std::filesystem::path> path = path_of(*server.library(), std::string(*id));
  if (!path) return std::unexpected("unknown song");

  auto file = SendableFile::open(*path);
  if (!file) return std::unexpected("open: " + file.error());
  const auto size_read = file->size();
  if (!size_read) return std::unexpected(size_read.error());
  const std::uint64_t size = *size_read;
  const std::string type = mime_for(*path);

  http::Response response;
  const RangeRequest range = parse_range(range_header(request), size);
  if (const auto* part = std::get_if<ByteRange>(&range)) {
    response.status = 206;
    response.headers = {
        header("Content-Range", "bytes " + std::to_string(part->start) + "-" + std::to_string(part->end) +
                                    "/" + std::to_string(size)),
        header("Accept-Ranges", "bytes"),
        header("Content-Type", type),
    };
    response.body = std::move(*file).body(part->start, part->end - part->start + 1);
  } else if (std::holds_alternative<Unsatisfiable>(range)) {
    response.status = 416;
    response.headers = {header("Content-Range", "bytes */" + std::to_string(size))};
  } else {
    response.headers = {header("Accept-Ranges", "bytes"), header("Content-Type", type)};
    response.body = std::move(*file).body(0, size);
  }
  return response;
}

}  // namespace local_server
