// JSON conventions: generic objects (nlohmann::json) keep keys in ascending byte order,
// ordered_json keeps declared order; every body is written compactly.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace common {
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Compact text; invalid UTF-8 in strings is written as U+FFFD instead of throwing.
template <typename Json>
std::string to_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace common
