// Lyrics side files in the LRC format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "local_server/lrc_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const local_server::StructuredLyrics lyrics =
      local_server::parse_lrc(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const local_server::LyricLine& line : lyrics.lines) {
    if (line.value.empty() && line.start_ms) std::abort();  // a timed line has text
  }
  return 0;
}
