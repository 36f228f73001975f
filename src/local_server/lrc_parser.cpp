/*
 * Splits LRC text into lines at line feeds, dropping a trailing carriage return, surrounding
 * blanks and empty lines. The first bracketed tag of each line is read as minutes:seconds.fraction
 * and turned into milliseconds. A line whose tag fails, or that has no text after it, is kept
 * whole and untimed, and one such line marks all of the lyrics unsynced.
 */
#include "local_server/lrc_parser.hpp"

#include <charconv>

#include "common/text.hpp"

namespace local_server {
namespace {

// A trimmed unsigned decimal with an optional leading "+", fitting 64 bits.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  // A sign other than one "+", trailing characters or a value past 64 bits makes from_chars fail
  // or stop short, so nothing is returned.
  text = common::trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The fraction after the seconds as milliseconds: padded with "0" or cut to three digits.
std::uint64_t fraction_ms(std::string_view text) {
  // Examples: "3" pads to "300" and "30" to "300" ms, while "1234" is cut to "123"; a non-digit
  // among the three gives 0.
  std::string digits(common::trim(text).substr(0, 3));
  digits.resize(3, '0');
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// The start time of a tag such as "02:15.30".
std::optional<std::uint64_t> tag_start_ms(std::string_view tag) {
  const std::size_t colon = tag.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto minutes = parse_count(tag.substr(0, colon));
  if (!minutes) return std::nullopt;
  const std::string_view rest = tag.substr(colon + 1);
  const std::size_t dot = rest.find('.');
  // Seconds are not capped at 59: "1:75" gives 135000 ms.
  const auto seconds = parse_count(rest.substr(0, dot));
  if (!seconds) return std::nullopt;
  const std::uint64_t fraction = dot == std::string_view::npos ? 0 : fraction_ms(rest.substr(dot + 1));
  // Example: "02:15.30" gives (2 * 60 + 15) * 1000 + 300 = 135300 ms.
  return (*minutes * 60 + *seconds) * 1000 + fraction;
}

LyricLine parse_line(std::string_view line) {
  // The first "]" anywhere in the line closes the tag.
  const std::size_t close = line.find(']');
  if (close != std::string_view::npos) {
    // The tag starts after the line's first character, normally its "[".
    const std::string_view tag = close == 0 ? std::string_view() : line.substr(1, close - 1);
    const auto start = tag_start_ms(tag);
    const std::string_view text = common::trim(line.substr(close + 1));
    if (start && !text.empty()) return {.start_ms = start, .value = std::string(text)};
  }
  // An untimed line keeps its tag text as part of its value.
  return {.start_ms = std::nullopt, .value = std::string(line)};
}

}  // namespace

StructuredLyrics parse_lrc(std::string_view text) {
  StructuredLyrics lyrics;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    // A last line without a feed takes the rest of the text, ending the loop.
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = common::trim(line);
    if (line.empty()) continue;
    LyricLine parsed = parse_line(line);
    if (!parsed.start_ms) lyrics.synced = false;
    lyrics.lines.push_back(std::move(parsed));
  }
  return lyrics;
}

}  // namespace local_server
