// The "Range" request header of a file download.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace local_server {

struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // inclusive
};
struct Unsatisfiable {};
struct WholeFile {};  // no range asked for, or one we do not serve
using RangeRequest = std::variant<WholeFile, ByteRange, Unsatisfiable>;

// One range "bytes=START-END" or "bytes=-SUFFIX" against a file of size bytes. Lists of ranges,
// other units and malformed values fall back to the whole file. A ByteRange always lies inside
// the file: start <= end < size.
RangeRequest parse_range(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace local_server
