/*
 * Runs whole-body GET and POST requests on a libcurl Transfer set up by prepare. post adds a
 * Content-Type header, drops Expect and attaches the body; perform then collects the response into
 * a bounded BodySink and builds the reply from the parsed head and the effective URL. The size
 * limit is enforced twice: by libcurl when the response announces its size, and by on_body as
 * bytes arrive.
 */
#include "http/client.hpp"

#include "http/curl_transfer.hpp"

namespace http {
namespace {

// The receiving end of a transfer; too_large records that on_body refused bytes.
struct BodySink {
  std::string body;
  std::size_t limit = 0;
  bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<BodySink*>(user);
  const std::size_t length = size * count;
  // With limit 10, 8 bytes held and 5 arriving, 13 > 10 and the chunk is refused; returning
  // CURL_WRITEFUNC_ERROR makes libcurl abort with a write error.
  if (sink.body.size() + length > sink.limit) {
    sink.too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  sink.body.append(data, length);
  return length;
}

std::expected<ClientReply, std::string> perform(Transfer& transfer, const ClientOptions& options) {
  CURL* easy = transfer.easy.get();
  BodySink sink{.limit = options.max_body};
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  // Lets libcurl refuse a response early when its declared size is over the limit.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  const CURLcode code = curl_easy_perform(easy);
  // too_large is checked first, because the aborted write gives libcurl a write-error code, not
  // CURLE_FILESIZE_EXCEEDED.
  if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) return std::unexpected("response too large");
  if (code != CURLE_OK) return std::unexpected(error_text(transfer, code));
  return ClientReply{.status = transfer.head.status,
                     .headers = std::move(transfer.head.headers),
                     .body = std::move(sink.body),
                     .url = effective_url(transfer)};
}

}  // namespace

std::expected<ClientReply, std::string> get(const std::string& url, const ClientOptions& options) {
  Transfer transfer;
  if (auto prepared = prepare(transfer, url, options); !prepared) return std::unexpected(prepared.error());
  return perform(transfer, options);
}

std::expected<ClientReply, std::string> post(const std::string& url, std::string_view body,
                                             const std::string& content_type, const ClientOptions& options) {
  // A copy, so the caller's options keep their header list.
  ClientOptions with_type = options;
  with_type.headers.emplace_back("Content-Type", content_type);
  Transfer transfer;
  if (auto prepared = prepare(transfer, url, with_type); !prepared) return std::unexpected(prepared.error());
  CURL* easy = transfer.easy.get();
  // "Expect:" removes that header: the body goes out at once, without waiting for 100 Continue.
  if (!transfer.header_list.append("Expect:")) return std::unexpected("out of memory");
  // Hands libcurl the header list as it now stands, including the added entry.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.header_list.get());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  // libcurl copies the body now, taking the size set just before, so body need not outlive this
  // call and may contain zero bytes; an empty body passes "" as a valid pointer.
  curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.empty() ? "" : body.data());
  return perform(transfer, options);
}

}  // namespace http
