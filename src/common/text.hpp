// Text helpers: Unicode case mapping, UTF-8 repair, trimming, percent coding.
#pragma once
#include <string>
#include <string_view>

namespace common {

// Full, locale-independent Unicode lower-casing (ICU root locale). Invalid UTF-8 is repaired first.
std::string unicode_lower(std::string_view utf8);
// Lower-cases ASCII letters only.
std::string ascii_lower(std::string_view text);
// Removes leading and trailing Unicode/ASCII white space.
std::string_view trim(std::string_view text);

bool is_valid_utf8(std::string_view bytes);
// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Query-value decoding: "+" is a space, "%XY" is that byte, any other "%" stays; result lossy UTF-8.
std::string percent_decode_query(std::string_view text);
// Path-segment decoding: like percent_decode_query, but "+" stays itself.
std::string percent_decode(std::string_view text);
// Keeps unreserved characters (A-Z a-z 0-9 - . _ ~) and writes every other byte as %XY (upper-case).
std::string percent_encode(std::string_view text);

// Writes text as a double-quoted JavaScript/JSON string literal.
std::string quoted_literal(std::string_view text);

}  // namespace common
