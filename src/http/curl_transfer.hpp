// One libcurl transfer as get, post and open_stream set it up: the easy handle with the caller's
// options, the error buffer, and the response head gathered by the header callback.
#pragma once
#include <curl/curl.h>

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "http/client.hpp"
#include "http/curl_handles.hpp"

namespace http {

struct ResponseHead {
  unsigned status = 0;
  std::vector<Header> headers;  // names lower-cased
  bool complete = false;        // the blank line after the headers has arrived
};

// Not movable: libcurl holds pointers to the error buffer and the head.
struct Transfer {
  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  EasyHandle easy;
  HeaderList header_list;
  char error[CURL_ERROR_SIZE] = {};
  ResponseHead head;  // of the latest response (a redirect or 1xx answer is replaced by the next)
  std::function<bool(const std::string&)> allow_address;  // the caller's, kept for libcurl's callback
};

// Creates the easy handle for a request of url with the caller's headers, user agent, connect
// time-out, redirect policy and the http/https restriction. The body callback is the caller's.
std::expected<void, std::string> prepare(Transfer& transfer, const std::string& url, const ClientOptions& options);

// The most specific description of a failed transfer.
std::string error_text(const Transfer& transfer, CURLcode code);

// The URL the transfer finally requested.
std::string effective_url(const Transfer& transfer);

}  // namespace http
