// stars.json as the local server reads it back, and the file it would write from that.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "local_server/stars.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto sets = local_server::parse_star_file(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!sets) return 0;
  // What is written must read back as the same sets.
  const auto again = local_server::parse_star_file(local_server::star_file_text(*sets));
  if (!again || again->songs != sets->songs || again->albums != sets->albums || again->artists != sets->artists) {
    std::abort();
  }
  return 0;
}
