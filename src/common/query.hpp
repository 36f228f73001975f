// The query of a request target (the text after "?").
#pragma once
#include <map>
#include <string>
#include <string_view>

namespace common {

// Whether names are percent-decoded like values or kept as sent.
enum class QueryNames { decoded, as_sent };

// Pieces split at "&"; pieces without "=" are ignored; values are percent-decoded ("+" is a
// space); a later name replaces an earlier one.
std::map<std::string, std::string> parse_query(std::string_view query, QueryNames names);

}  // namespace common
