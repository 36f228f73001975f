/*
 * Sets up one libcurl easy handle per transfer and collects what libcurl reports back. prepare
 * creates the handle inside a caller-owned Transfer. It points libcurl at that Transfer's error
 * buffer, header list, head and address filter, so the Transfer must stay in place and alive while
 * the handle runs. on_header_line rebuilds the head as header lines arrive, and
 * open_allowed_socket refuses peers before any socket exists. error_text and effective_url read
 * results once the transfer is over.
 */
#include "http/curl_transfer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>
#include <string_view>

#include "common/text.hpp"

namespace http {
namespace {

// Keeps the head of the latest response: a status line starts a new head, the blank line ends
// it, and lines after it (trailers of a chunked body) are ignored.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  // user is &transfer.head, as registered under CURLOPT_HEADERDATA in prepare.
  auto& head = *static_cast<ResponseHead*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    head = ResponseHead{};
    const std::size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      // Up to three characters after the first space are read as digits, and non-digits are
      // skipped: "HTTP/1.1 301 Moved" gives 301 and "HTTP/2 200" gives 200. A status line without
      // a space leaves status 0.
      for (const char c : line.substr(space + 1, 3)) {
        if (c >= '0' && c <= '9') head.status = head.status * 10 + static_cast<unsigned>(c - '0');
      }
    }
  } else if (!head.complete && line.empty()) {
    head.complete = true;
  } else if (const std::size_t colon = line.find(':'); !head.complete && colon != std::string_view::npos) {
    // Names are lower-cased to keep ResponseHead's rule. Lines without a colon, and any line after
    // the blank line, are dropped.
    head.headers.emplace_back(common::ascii_lower(line.substr(0, colon)), common::trim(line.substr(colon + 1)));
  }
  // libcurl treats any return other than the bytes it passed in as an error and aborts, so kept
  // and ignored lines alike report the full length.
  return length;
}

// Opens the socket of a connection only when the caller allows the peer's numeric address.
curl_socket_t open_allowed_socket(void* user, curlsocktype, curl_sockaddr* address) {
  // This is &transfer.allow_address, which prepare registers only when the caller supplied a
  // filter.
  const auto& allow = *static_cast<const std::function<bool(const std::string&)>*>(user);
  char text[INET6_ADDRSTRLEN] = {};
  const void* numeric = nullptr;
  if (address->family == AF_INET) numeric = &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr;
  if (address->family == AF_INET6) numeric = &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr;
  // Families other than IPv4 and IPv6 are refused outright, as is any address inet_ntop cannot
  // format.
  if (numeric == nullptr || inet_ntop(address->family, numeric, text, sizeof text) == nullptr || !allow(text)) {
    return CURL_SOCKET_BAD;
  }
  // A real socket is created only after the check has passed.
  return socket(address->family, address->socktype, address->protocol);
}

}  // namespace

void init_curl_once() {
  static std::once_flag once;
  // call_once makes concurrent first callers wait for a single curl_global_init.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::expected<void, std::string> prepare(Transfer& transfer, const std::string& url, const ClientOptions& options) {
  init_curl_once();
  transfer.easy.reset(curl_easy_init());
  CURL* easy = transfer.easy.get();
  if (easy == nullptr) return std::unexpected("cannot create an HTTP client handle");
  for (const auto& [name, value] : options.headers) {
    // "Name;" is libcurl's way to send a header with an empty value ("Name:" would remove it).
    if (!transfer.header_list.append(value.empty() ? name + ";" : name + ": " + value)) {
      return std::unexpected("out of memory");
    }
  }
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // On failure libcurl writes its detailed message here, and error_text reads it later.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Both the first request and every redirect target are limited to http and https.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(options.max_redirects));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.header_list.get());
  if (!options.user_agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer.head);
  if (options.allow_address) {
    // The filter is copied into the Transfer, so the pointer given to libcurl stays valid after
    // options is gone.
    transfer.allow_address = options.allow_address;
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, open_allowed_socket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &transfer.allow_address);
  }
  return {};
}

std::string error_text(const Transfer& transfer, CURLcode code) {
  // The buffer stays empty unless libcurl wrote a detailed message; when it did, that message is
  // preferred over the generic text for code.
  return transfer.error[0] != '\0' ? std::string(transfer.error) : std::string(curl_easy_strerror(code));
}

std::string effective_url(const Transfer& transfer) {
  char* url = nullptr;
  curl_easy_getinfo(transfer.easy.get(), CURLINFO_EFFECTIVE_URL, &url);
  // The string belongs to the handle, so it is copied before the handle can be freed.
  return url != nullptr ? std::string(url) : std::string();
}

}  // namespace http
