/*
 * Walks the query one "&"-separated piece at a time, splitting each piece at its first "=" and
 * storing the decoded value under the name in a map.
 */
#include "common/query.hpp"

#include "common/text.hpp"

namespace common {

std::map<std::string, std::string> parse_query(std::string_view query, QueryNames names) {
  std::map<std::string, std::string> params;
  // The loop runs once more after the last "&", so "a=1&b=2" handles "b=2" too; "a=1&a=2" leaves a
  // = "2".
  for (bool last = false; !last;) {
    const std::size_t amp = query.find('&');
    last = amp == std::string_view::npos;
    const std::string_view piece = query.substr(0, amp);
    if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
      const std::string_view name = piece.substr(0, eq);
      // Only the first "=" splits, so "k=a=b" stores the value "a=b".
      params[names == QueryNames::decoded ? percent_decode_query(name) : std::string(name)] = percent_decode_query(piece.substr(eq + 1));
    }
    if (!last) query.remove_prefix(amp + 1);
  }
  return params;
}

}  // namespace common
