// Timed lyrics in the LRC line format ("[mm:ss.xx] text"), split into lines with start times.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace local_server {

struct LyricLine {
  std::optional<std::uint64_t> start_ms;  // absent for an untimed line
  std::string value;                      // the text; an untimed line keeps its whole trimmed line
};

struct StructuredLyrics {
  std::vector<LyricLine> lines;  // in file order
  bool synced = true;            // false as soon as one line is untimed
};

// Lines are split at line feeds, trimmed, and empty ones skipped. Only the first tag of a line
// is read; a line whose tag does not parse, or that has no text after it, is untimed.
StructuredLyrics parse_lrc(std::string_view text);

}  // namespace local_server
