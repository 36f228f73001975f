// Range headers against files of any size: a range given back always lies inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "local_server/byte_range.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(std::uint64_t)) return 0;
  std::uint64_t file_size = 0;
  std::memcpy(&file_size, data, sizeof file_size);
  if (data[0] & 1) file_size %= 1 << 20;  // small files half of the time
  const std::string_view header(reinterpret_cast<const char*>(data + sizeof file_size), size - sizeof file_size);
  const auto range = local_server::parse_range(header, file_size);
  if (const auto* part = std::get_if<local_server::ByteRange>(&range)) {
    if (part->start > part->end || part->end >= file_size) std::abort();
  }
  return 0;
}
