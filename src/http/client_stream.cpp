// open_stream: one transfer driven by a private multi handle on the reader's thread. Body bytes
// are taken into a small buffer; when it is full the transfer is paused until read() drains it.
#include <algorithm>
#include <cstring>

#include "http/client.hpp"
#include "http/curl_transfer.hpp"

namespace http {
namespace {

using Clock = std::chrono::steady_clock;

// Buffered body bytes beyond which the transfer pauses (one more libcurl delivery may follow).
constexpr std::size_t buffer_cap = 64 * 1024;
// Longest single wait in curl_multi_poll, so libcurl's own timers keep running.
constexpr std::chrono::milliseconds poll_slice{1000};

}  // namespace

struct ClientStream::State {
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (attached) curl_multi_remove_handle(multi.get(), transfer.easy.get());
  }

  // Runs the transfer until ready() holds or the transfer ends; fails when the deadline passes.
  template <typename Ready>
  std::expected<void, std::string> pump(Ready ready, std::chrono::steady_clock::time_point deadline);
  bool has_bytes() const { return taken < pending.size(); }

  Transfer transfer;
  MultiHandle multi;
  bool attached = false;        // transfer.easy is in multi
  std::chrono::milliseconds stall{};
  std::string pending;          // body bytes not yet read, from offset taken
  std::size_t taken = 0;
  bool paused = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  std::string url;
};

namespace {

std::size_t on_stream_bytes(char* data, std::size_t size, std::size_t count, void* user) {
  auto& state = *static_cast<ClientStream::State*>(user);
  if (state.pending.size() - state.taken >= buffer_cap) {
    state.paused = true;
    return CURL_WRITEFUNC_PAUSE;  // libcurl keeps these bytes and hands them over again on resume
  }
  state.pending.append(data, size * count);
  return size * count;
}

std::string stall_text(std::chrono::milliseconds stall) {
  return "no data for " + std::to_string(stall.count()) + " ms";
}

// The head the reader gets: not an interim 1xx answer, and not a redirect libcurl will follow.
bool is_final(const ResponseHead& head, const ClientOptions& options) {
  if (!head.complete || head.status < 200) return false;
  const bool followed_status = head.status == 301 || head.status == 302 || head.status == 303 ||
                               head.status == 307 || head.status == 308;
  return !(options.follow_redirects && followed_status && last_header(head.headers, "location"));
}

}  // namespace

template <typename Ready>
std::expected<void, std::string> ClientStream::State::pump(Ready ready, Clock::time_point deadline) {
  for (;;) {
    int running = 0;
    if (const CURLMcode code = curl_multi_perform(multi.get(), &running); code != CURLM_OK) {
      return std::unexpected(curl_multi_strerror(code));
    }
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) {
        done = true;
        result = message->data.result;
      }
    }
    if (done || ready()) return {};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::unexpected(stall_text(stall));
    const auto wait = std::min(left, std::chrono::duration_cast<std::chrono::milliseconds>(poll_slice));
    if (const CURLMcode code = curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
        code != CURLM_OK) {
      return std::unexpected(curl_multi_strerror(code));
    }
  }
}

ClientStream::ClientStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
ClientStream::ClientStream(ClientStream&&) noexcept = default;
ClientStream& ClientStream::operator=(ClientStream&&) noexcept = default;
ClientStream::~ClientStream() = default;

unsigned ClientStream::status() const { return state_->transfer.head.status; }
const std::vector<Header>& ClientStream::headers() const { return state_->transfer.head.headers; }
const std::string& ClientStream::url() const { return state_->url; }

std::expected<std::size_t, std::string> ClientStream::read(std::span<char> buffer) {
  State& state = *state_;
  const Clock::time_point deadline = Clock::now() + state.stall;
  for (;;) {
    if (state.has_bytes()) {
      const std::size_t count = std::min(buffer.size(), state.pending.size() - state.taken);
      std::memcpy(buffer.data(), state.pending.data() + state.taken, count);
      state.taken += count;
      if (state.taken == state.pending.size()) {
        state.pending.clear();
        state.taken = 0;
      }
      return count;
    }
    if (state.paused) {
      state.paused = false;
      curl_easy_pause(state.transfer.easy.get(), CURLPAUSE_CONT);  // may deliver bytes right here
      continue;
    }
    if (state.done) {
      if (state.result == CURLE_OK) return 0;
      return std::unexpected(error_text(state.transfer, state.result));
    }
    const auto bytes_came = [&state] { return state.has_bytes() || state.paused; };
    if (auto pumped = state.pump(bytes_came, deadline); !pumped) return std::unexpected(pumped.error());
  }
}

std::expected<ClientStream, std::string> open_stream(const std::string& url, const ClientOptions& options) {
  auto state = std::make_unique<ClientStream::State>();
  if (auto prepared = prepare(state->transfer, url, options); !prepared) return std::unexpected(prepared.error());
  CURL* easy = state->transfer.easy.get();
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_stream_bytes);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, state.get());
  state->stall = options.timeout;
  state->multi.reset(curl_multi_init());
  if (!state->multi || curl_multi_add_handle(state->multi.get(), easy) != CURLM_OK) {
    return std::unexpected("cannot start an HTTP client transfer");
  }
  state->attached = true;

  const Clock::time_point deadline = Clock::now() + options.timeout;
  const auto head_came = [&state = *state, &options] { return is_final(state.transfer.head, options); };
  if (auto pumped = state->pump(head_came, deadline); !pumped) return std::unexpected(pumped.error());
  if (!is_final(state->transfer.head, options)) {
    return std::unexpected(state->done && state->result != CURLE_OK ? error_text(state->transfer, state->result)
                                                                    : std::string("no response head"));
  }
  state->url = effective_url(state->transfer);
  return ClientStream(std::move(state));
}

}  // namespace http
