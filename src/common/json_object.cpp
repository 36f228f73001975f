#include "common/json_object.hpp"

#include <set>
#include <vector>

namespace common {
namespace {

std::unexpected<std::string> bad_json(const std::string& reason) { return std::unexpected("bad JSON: " + reason); }

// The library's message without its "[json.exception.kind.N] " prefix.
std::string reason_of(const json::exception& error) {
  std::string reason = error.what();
  if (const std::size_t end = reason.find("] "); reason.starts_with("[json.exception") && end != std::string::npos) {
    reason.erase(0, end + 2);
  }
  return reason;
}

}  // namespace

std::expected<json, std::string> parse_json_object(std::string_view text) {
  std::vector<std::set<std::string>> keys_seen;  // one set per open object
  std::string duplicate;
  bool too_deep = false;
  const json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        keys_seen.emplace_back();
        [[fallthrough]];
      case json::parse_event_t::array_start:
        if (depth >= max_json_depth) too_deep = true;
        break;
      case json::parse_event_t::object_end:
        if (!keys_seen.empty()) keys_seen.pop_back();
        break;
      case json::parse_event_t::key:
        // Only the object's own members must be unique; nested objects keep their last value.
        if (keys_seen.size() == 1 && !keys_seen.back().insert(parsed.get<std::string>()).second &&
            duplicate.empty()) {
          duplicate = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    return !too_deep;
  };
  json value;
  try {
    value = json::parse(text, check);
  } catch (const json::exception& error) {
    // Syntax errors, and numbers out of a double's range such as 1e999.
    return bad_json(reason_of(error));
  }
  if (too_deep) return bad_json("nesting deeper than " + std::to_string(max_json_depth));
  if (!value.is_object()) return bad_json("expected an object");
  if (!duplicate.empty()) return bad_json("duplicate field \"" + duplicate + "\"");
  return value;
}

}  // namespace common
