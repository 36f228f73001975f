// Bytes as lower-case hexadecimal digits, and back.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace common {

std::string to_hex(std::span<const unsigned char> bytes);
std::string to_hex(std::string_view bytes);

// The bytes of an even number of lower-case hexadecimal digits; nothing for any other text.
std::optional<std::string> from_hex(std::string_view text);

}  // namespace common
