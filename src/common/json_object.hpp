// The strict reader of JSON request bodies and state files: one object, each of its own members
// named once, nesting bounded, numbers that fit a double. Failures are values, never exceptions.
#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace common {

// Deeper values are refused: every later copy and dump of a value recurses through it.
constexpr int max_json_depth = 128;

// The object the text holds, or a failure text beginning "bad JSON: ".
std::expected<json, std::string> parse_json_object(std::string_view text);

}  // namespace common
