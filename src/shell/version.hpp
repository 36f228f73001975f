// Dotted release numbers ("3.0.130") and their order.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace shell {

// The numbers of a dotted version: white space around the text and around each part is ignored;
// each part is an unsigned 64-bit decimal with an optional leading "+". Anything else ("v3.1",
// "3.1-beta", "3..1", "3.1.") is not a version.
std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text);

// True when both texts are versions and candidate is larger, compared part by part with missing
// parts counting as 0 (so "3.0.130" and "3.0.130.0" are equal).
bool is_newer(std::string_view candidate, std::string_view current);

}  // namespace shell
