/*
 * Turns a Range header into one of three answers for a file of known size: an inclusive byte range
 * clamped to the file, an unsatisfiable start, or the whole file for anything it does not parse.
 * parse_offset reads each bound, and parse_range splits the spec at its first dash into the
 * START-END and -SUFFIX forms.
 */
#include "local_server/byte_range.hpp"

#include <algorithm>
#include <charconv>

namespace local_server {
namespace {

// A non-negative decimal with an optional leading "+".
std::optional<std::uint64_t> parse_offset(std::string_view text) {
  // std::from_chars rejects a sign on unsigned values, so one "+" is stripped first; "++5" still
  // fails.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

RangeRequest parse_range(std::optional<std::string_view> header, std::uint64_t size) {
  constexpr std::string_view unit = "bytes=";
  if (!header || !header->starts_with(unit) || header->size() <= unit.size()) return WholeFile{};
  const std::string_view spec = header->substr(unit.size());
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return WholeFile{};
  // Splitting at the first dash means a list such as "bytes=0-1,5-6" leaves the end text "1,5-6",
  // which fails to parse, so the whole file is served.
  const std::string_view start_text = spec.substr(0, dash);
  const std::string_view end_text = spec.substr(dash + 1);

  if (!start_text.empty()) {
    const std::optional<std::uint64_t> start = parse_offset(start_text);
    if (!start) return WholeFile{};
    if (*start >= size) return Unsatisfiable{};
    // With size 1000, "bytes=500-" gives 500..999, "bytes=500-2000" is clamped to 500..999, and
    // "bytes=500-100" falls back to the whole file.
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
  // With size 1000, "-200" gives 800..999 and "-5000" gives 0..999; only an empty file then
  // reaches Unsatisfiable.
  const std::uint64_t start = *suffix > size ? 0 : size - *suffix;
  if (start >= size) return Unsatisfiable{};
  return ByteRange{start, size - 1};
}

}  // namespace local_server
