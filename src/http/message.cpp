/*
 * Looks up headers case-insensitively in ordered header lists. Request's own lookups delegate
 * here, and Request::header resolves duplicates to the last one.
 */
#include "http/message.hpp"

#include <algorithm>
#include <ranges>

namespace http {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // ranges::equal also compares lengths, so "Host" matches "host" but not "Hosts". Only A–Z are
  // folded; all other bytes must match exactly.
  return std::ranges::equal(a, b, {}, lower, lower);
}

template <typename Range>
std::optional<std::string_view> find_in(Range&& headers, std::string_view name) {
  const auto found = std::ranges::find_if(headers, [&](const Header& h) { return same_name(h.first, name); });
  if (found == std::ranges::end(headers)) return std::nullopt;
  return std::string_view(found->second);
}

}  // namespace

std::optional<std::string_view> first_header(const std::vector<Header>& headers, std::string_view name) {
  return find_in(headers, name);
}

std::optional<std::string_view> last_header(const std::vector<Header>& headers, std::string_view name) {
  // Searching the reversed view makes the first hit the last header of that name.
  return find_in(std::views::reverse(headers), name);
}

std::optional<std::string_view> Request::header(std::string_view name) const {
  return last_header(headers, name);
}

std::optional<std::string_view> Request::first_header(std::string_view name) const {
  return http::first_header(headers, name);
}

}  // namespace http
