#include "local_server/lyrics.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include "common/files.hpp"
#include "common/text.hpp"
#include "local_server/local_server.hpp"
#include "local_server/lrc_parser.hpp"

namespace local_server {
namespace {

// The song's audio path from the path index, or the failure text.
std::expected<std::filesystem::path, std::string> song_path(LocalServer& server, const ApiRequest& request) {
  const auto id = request.param("id");
  if (!id) return std::unexpected("missing id");
  const LibraryState& state = *server.library();
  std::lock_guard lock(state.paths_mutex);
  const auto it = state.paths.find(std::string(*id));
  if (it == state.paths.end() || it->second.empty()) return std::unexpected("unknown song");
  return std::filesystem::path(it->second);
}

// Lyrics longer than this are no lyrics.
constexpr std::size_t max_side_file = 1024 * 1024;

// The text of the first side file that is a regular file (not a symbolic link, which could point
// anywhere on the machine), at most a mebibyte and valid UTF-8: "lrc", then "txt".
std::optional<std::string> side_file_text(std::filesystem::path audio) {
  for (const char* extension : {"lrc", "txt"}) {
    audio.replace_extension(extension);
    std::optional<std::string> text = common::read_plain_file(audio, max_side_file);
    if (text && common::is_valid_utf8(*text)) return text;
  }
  return std::nullopt;
}

common::json structured_lyrics_json(const StructuredLyrics& lyrics) {
  common::json lines = common::json::array();
  for (const LyricLine& line : lyrics.lines) {
    common::json entry{{"value", line.value}};
    if (line.start_ms) entry["start"] = *line.start_ms;
    lines.push_back(std::move(entry));
  }
  return {{"lang", ""}, {"synced", lyrics.synced}, {"line", std::move(lines)}};
}

}  // namespace

EndpointResult get_lyrics(LocalServer& server, const ApiRequest& request) {
  const auto path = song_path(server, request);
  if (!path) return std::unexpected(path.error());
  const std::optional<std::string> text = side_file_text(*path);
  return resp_json(common::json{{"value", text ? common::json(*text) : common::json(nullptr)}});
}

EndpointResult get_lyrics_by_song_id(LocalServer& server, const ApiRequest& request) {
  const auto path = song_path(server, request);
  if (!path) return std::unexpected(path.error());
  common::json structured = common::json::array();
  if (const std::optional<std::string> text = side_file_text(*path)) {
    structured.push_back(structured_lyrics_json(parse_lrc(*text)));
  }
  return sub_ok({{"lyricsList", {{"structuredLyrics", std::move(structured)}}}});
}

}  // namespace local_server
