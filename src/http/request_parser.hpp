// Beast's HTTP parser with our own storage: the header fields are kept exactly in arrival order
// (Beast's field container groups fields of the same name) and the body is one string. Limits,
// framing and keep-alive rules are the base parser's.
#pragma once
#include <boost/beast/http/basic_parser.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "http/message.hpp"

namespace http {

struct ParsedRequest {
  std::string method;
  bool head_request = false;
  std::string target;
  unsigned version = 11;
  std::vector<Header> headers;
  std::string body;
};

class RequestParser final : public boost::beast::http::basic_parser<true> {
 public:
  RequestParser();
  ParsedRequest& parsed() { return parsed_; }

 private:
  using error_code = boost::beast::error_code;
  using string_view = boost::beast::string_view;

  void on_request_impl(boost::beast::http::verb method, string_view method_text, string_view target, int version,
                       error_code& ec) override;
  void on_response_impl(int code, string_view reason, int version, error_code& ec) override;
  void on_field_impl(boost::beast::http::field name, string_view name_text, string_view value,
                     error_code& ec) override;
  void on_header_impl(error_code& ec) override;
  void on_body_init_impl(const boost::optional<std::uint64_t>& content_length, error_code& ec) override;
  std::size_t on_body_impl(string_view body, error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t size, string_view extensions, error_code& ec) override;
  std::size_t on_chunk_body_impl(std::uint64_t remain, string_view body, error_code& ec) override;
  void on_finish_impl(error_code& ec) override;

  ParsedRequest parsed_;
};

}  // namespace http
