// Query strings and percent coding: parsing never fails, and encoding then decoding gives back
// any valid UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/query.hpp"
#include "common/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const common::QueryNames names : {common::QueryNames::decoded, common::QueryNames::as_sent}) {
    for (const auto& [name, value] : common::parse_query(text, names)) {
      if (!common::is_valid_utf8(value)) std::abort();
    }
  }
  const std::string decoded = common::percent_decode_query(text);
  if (!common::is_valid_utf8(decoded)) std::abort();
  if (common::is_valid_utf8(text) && common::percent_decode_query(common::percent_encode(text)) != text) std::abort();
  (void)common::percent_decode(text);
  return 0;
}
