// Reads what the scan needs from an audio file's tags and audio properties (TagLib).
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "local_server/replay_gain.hpp"

namespace local_server {

// Values of the file's chosen tag: its primary tag when present, else the first tag it has.
// A text field is missing when the tag lacks it; a field present with empty text is "".
struct TagValues {
  std::optional<std::string> title;
  std::optional<std::string> artist;
  std::optional<std::string> album;
  std::optional<std::string> genre;
  std::optional<std::uint32_t> track;
  std::optional<std::int32_t> year;
  bool has_picture = false;
  ReplayGain replay_gain;  // from the file's tags, whichever of them holds it
  std::uint32_t duration = 0;  // whole seconds, fraction dropped
};

// Nothing when the file cannot be opened or parsed as audio.
std::optional<TagValues> read_tags(const std::filesystem::path& path);

}  // namespace local_server
