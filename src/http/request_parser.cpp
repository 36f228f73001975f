/*
 * Fills Beast's parser callbacks by copying each part of the request into one ParsedRequest as it
 * is parsed. That covers the request line and every field in arrival order. Body bytes from both
 * plain and chunked framing are appended to a single string.
 */
#include "http/request_parser.hpp"

#include <limits>

namespace http {

// No body limit until a handler asks for the body with its own (see read_body).
RequestParser::RequestParser() { body_limit(std::numeric_limits<std::uint64_t>::max()); }

void RequestParser::on_request_impl(boost::beast::http::verb method, string_view method_text, string_view target,
                                    int version, error_code&) {
  parsed_.method = std::string(method_text);
  // Taken from Beast's verb rather than from the text, so only a recognised HEAD counts.
  parsed_.head_request = method == boost::beast::http::verb::head;
  parsed_.target = std::string(target);
  // Beast passes 10 for HTTP/1.0 and 11 for HTTP/1.1.
  parsed_.version = static_cast<unsigned>(version);
}

void RequestParser::on_response_impl(int, string_view, int, error_code&) {}  // never called for requests

void RequestParser::on_field_impl(boost::beast::http::field, string_view name_text, string_view value, error_code&) {
  parsed_.headers.emplace_back(std::string(name_text), std::string(value));
}

void RequestParser::on_header_impl(error_code&) {}

void RequestParser::on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) {}

std::size_t RequestParser::on_body_impl(string_view body, error_code&) {
  parsed_.body.append(body.data(), body.size());
  // Reporting the whole size tells the base parser that every byte was consumed; the chunked
  // callback below does the same.
  return body.size();
}

void RequestParser::on_chunk_header_impl(std::uint64_t, string_view, error_code&) {}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code&) {
  parsed_.body.append(body.data(), body.size());
  return body.size();
}

void RequestParser::on_finish_impl(error_code&) {}

}  // namespace http
