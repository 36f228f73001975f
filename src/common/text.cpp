/*
 * Implements the text helpers on ICU. A shared code-point walker built on U8_NEXT drives trimming,
 * UTF-8 checking and repair, and percent decoding ends by repairing its bytes through lossy_utf8.
 * Lower-casing takes an ASCII-only path before calling ICU, while percent_encode works byte by
 * byte and quoted_literal goes through nlohmann::json.
 */
#include "common/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <nlohmann/json.hpp>

namespace common {
namespace {

// Calls on_code_point(code_point, begin, end) for each code point; invalid sequences give -1.
template <typename Fn>
void for_each_code_point(std::string_view bytes, Fn&& on_code_point) {
  // U8_NEXT reads unsigned bytes and 32-bit indexes, hence both casts.
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past at least one byte and sets c negative on an ill-formed sequence, so the
    // loop always advances.
    U8_NEXT(data, i, length, c);
    on_code_point(c, static_cast<std::size_t>(start), static_cast<std::size_t>(i));
  }
}

// The -1 lets percent decoding keep a "%" that is not followed by two hex digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string unicode_lower(std::string_view utf8) {
  bool ascii = true;
  for (const char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Text of ASCII bytes only lower-cases identically by the byte-wise rule, so ICU is skipped.
  if (ascii) return ascii_lower(utf8);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim(std::string_view text) {
  std::size_t first = text.size();
  std::size_t last = 0;
  // Invalid sequences count as non-space, so they stay inside the kept range; first becomes the
  // start of the first kept code point and last the end of the final one.
  for_each_code_point(text, [&](UChar32 c, std::size_t begin, std::size_t end) {
    if (c >= 0 && u_isUWhiteSpace(c)) return;
    first = std::min(first, begin);
    last = end;
  });
  // Empty or all-space text leaves first at size and last at 0; "  a " gives first 2, last 3, so
  // "a".
  if (first >= last) return {};
  return text.substr(first, last - first);
}

bool is_valid_utf8(std::string_view bytes) {
  bool valid = true;
  for_each_code_point(bytes, [&](UChar32 c, std::size_t, std::size_t) { valid = valid && c >= 0; });
  return valid;
}

std::string lossy_utf8(std::string_view bytes) {
  // Valid input is returned unchanged, skipping the per-code-point rebuild.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for_each_code_point(bytes, [&](UChar32 c, std::size_t begin, std::size_t end) {
    if (c < 0) {
      // U+FFFD in UTF-8, written once per ill-formed sequence reported by the walker.
      out.append("\xEF\xBF\xBD");
    } else {
      out.append(bytes.substr(begin, end - begin));
    }
  });
  return out;
}

namespace {

std::string percent_decode_with(std::string_view text, bool plus_is_space) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plus_is_space) {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() &&
               hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      // "%2f" becomes the byte 0x2F; bytes such as "%FF" that form no valid UTF-8 are replaced
      // later by lossy_utf8.
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      // Skips both hex digits; the loop's ++i then moves past the escape.
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  return lossy_utf8(bytes);
}

}  // namespace

std::string percent_decode_query(std::string_view text) { return percent_decode_with(text, true); }

std::string percent_decode(std::string_view text) { return percent_decode_with(text, false); }

std::string percent_encode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      out.push_back('%');
      // High nibble first: a space (0x20) becomes "%20", the byte 0xC3 becomes "%C3".
      out.push_back(digits[byte >> 4]);
      out.push_back(digits[byte & 0x0f]);
    }
  }
  return out;
}

std::string quoted_literal(std::string_view text) {
  // Compact output without indentation; ensure_ascii false keeps non-ASCII as UTF-8, and the
  // replace handler turns invalid UTF-8 into U+FFFD instead of throwing.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace common
