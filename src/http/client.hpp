// Outbound HTTP over libcurl: whole-body requests with limits (get, post) and a pull-style
// streaming reader for endless bodies (open_stream). Only http and https URLs are accepted,
// also as redirect targets.
#pragma once
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.hpp"

namespace http {

struct ClientOptions {
  std::vector<Header> headers;                          // sent as given
  // get and post: limit for the whole exchange. open_stream: longest wait for the response
  // head, and then for each next byte of the body (streams may be endless).
  std::chrono::milliseconds timeout{15'000};
  std::chrono::milliseconds connect_timeout{10'000};
  bool follow_redirects = false;                        // off: a 3xx answer is the reply
  int max_redirects = 5;
  std::size_t max_body = 8 * 1024 * 1024;               // get and post fail with "response too large"
  std::string user_agent;                               // empty: no User-Agent header
  // Asked with the numeric address of every peer before connecting to it (after name look-up,
  // on redirects too); false refuses the connection. Empty: every address is allowed.
  std::function<bool(const std::string& address)> allow_address;
};

struct ClientReply {
  unsigned status = 0;
  std::vector<Header> headers;  // of the final response, names lower-cased, in arrival order
  std::string body;
  std::string url;              // the URL finally requested (after followed redirects)

  std::optional<std::string_view> header(std::string_view name) const { return last_header(headers, name); }
};

// Failures (no connection, time-out, TLS, too many redirects, body over the limit) are readable
// texts. Any status is a reply, not a failure.
std::expected<ClientReply, std::string> get(const std::string& url, const ClientOptions& options);
std::expected<ClientReply, std::string> post(const std::string& url, std::string_view body,
                                             const std::string& content_type, const ClientOptions& options);

// A response whose head has arrived and whose body is read piece by piece, on the caller's
// thread. Move-only; destroying it drops the connection.
class ClientStream {
 public:
  struct State;
  explicit ClientStream(std::unique_ptr<State> state);
  ClientStream(ClientStream&&) noexcept;
  ClientStream& operator=(ClientStream&&) noexcept;
  ~ClientStream();

  unsigned status() const;
  const std::vector<Header>& headers() const;  // names lower-cased, in arrival order
  const std::string& url() const;
  std::optional<std::string_view> header(std::string_view name) const { return last_header(headers(), name); }

  // Fills buffer with the next bytes of the body and returns their count; 0 at the end of the
  // body. Fails when the transfer breaks off or no byte arrives within the time-out.
  std::expected<std::size_t, std::string> read(std::span<char> buffer);

 private:
  std::unique_ptr<State> state_;
};

std::expected<ClientStream, std::string> open_stream(const std::string& url, const ClientOptions& options);

}  // namespace http
