/*
 * Parses dotted release numbers into their parts and orders two of them. parse_version splits at
 * each dot, trims each part and hands it to parse_part, which accepts only decimal digits after
 * one optional "+". is_newer compares the parsed parts from left to right and pads the shorter
 * list with zeros.
 */
#include "shell/version.hpp"

#include <algorithm>
#include <charconv>

#include "common/text.hpp"

namespace shell {
namespace {

std::optional<std::uint64_t> parse_part(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  // A lone "+" is empty after the prefix is removed and is rejected here.
  if (part.empty() || !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars reports an error for values that do not fit 64 bits, so an overlong part fails
  // instead of wrapping.
  if (error != std::errc{} || end != part.data() + part.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text) {
  text = common::trim(text);
  std::vector<std::uint64_t> numbers;
  for (;;) {
    const std::size_t dot = text.find('.');
    const auto number = parse_part(common::trim(text.substr(0, dot)));
    if (!number) return std::nullopt;
    numbers.push_back(*number);
    // Example: "3.0.130" gives {3, 0, 130}, while "3." leaves an empty last part that parse_part
    // rejects.
    if (dot == std::string_view::npos) return numbers;
    text.remove_prefix(dot + 1);
  }
}

bool is_newer(std::string_view candidate, std::string_view current) {
  const auto a = parse_version(candidate);
  const auto b = parse_version(current);
  if (!a || !b) return false;
  const std::size_t length = std::max(a->size(), b->size());
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint64_t x = i < a->size() ? (*a)[i] : 0;
    const std::uint64_t y = i < b->size() ? (*b)[i] : 0;
    // The first differing part decides: "3.10" against "3.9" compares 10 with 9 and is newer.
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace shell
