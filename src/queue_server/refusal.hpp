// A guest server route's refusal: the status and the text answered as {"error": text}.
#pragma once
#include <string>
#include <utility>

namespace queue_server {

struct Refusal {
  // Most refusals are the client's fault in general: 400.
  Refusal(std::string text, unsigned code = 400) : status(code), message(std::move(text)) {}  // NOLINT: implicit
  Refusal(const char* text, unsigned code = 400) : status(code), message(text) {}             // NOLINT: implicit

  unsigned status;
  std::string message;
};

}  // namespace queue_server
