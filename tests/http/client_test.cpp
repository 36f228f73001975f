// The outbound client against scripted loopback servers: replies and limits, redirects, and the
// streaming reader with long, broken and stalled bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "http/client.hpp"
#include "support/http_test_server.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::Gate;
using test_support::TestServer;

using Clock = std::chrono::steady_clock;

// i * 7919 alone would repeat every 256 bytes; adding i / 251 shifts the sequence, so a misplaced
// block does not match by chance.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919 + i / 251) % 256);
  return bytes;
}

// A body produced piece by piece: the bytes of contents, then the given ending (0 bytes for a
// proper end, or an error that makes the server drop the connection). Endless when contents
// is empty.
http::StreamBody stream_of(std::shared_ptr<const std::string> contents, std::optional<std::uint64_t> length,
                           bool fail_at_end = false) {
  // The offset lives on the heap, and read captures the pointer by value, so every call advances
  // the same position.
  auto offset = std::make_shared<std::size_t>(0);
  return http::StreamBody{
      .read = [contents, offset, fail_at_end](std::span<char> buffer) -> std::expected<std::size_t, std::string> {
        if (contents->empty()) {
          // An empty contents makes the stream endless: each call fills the whole buffer with 'x'.
          std::fill(buffer.begin(), buffer.end(), 'x');
          return buffer.size();
        }
        const std::size_t count = std::min(buffer.size(), contents->size() - *offset);
        // Once contents is used up, fail_at_end turns the final 0 into an error.
        if (count == 0 && fail_at_end) return std::unexpected("upstream broke off");
        std::copy_n(contents->data() + *offset, count, buffer.data());
        *offset += count;
        return count;
      },
      .length = length};
}

// Reads a stream to its end with a buffer of buffer_size bytes; the error text if it fails.
std::expected<std::string, std::string> read_all(http::ClientStream& stream, std::size_t buffer_size = 1000) {
  std::string body;
  std::string buffer(buffer_size, '\0');
  for (;;) {
    const auto got = stream.read(buffer);
    // The error carries the number of bytes read so far, so a failed assertion shows how far the
    // body got.
    if (!got) return std::unexpected(got.error() + " after " + std::to_string(body.size()) + " bytes");
    // A read of 0 bytes is the end of the body.
    if (*got == 0) return body;
    body.append(buffer.data(), *got);
  }
}

TEST(HttpClient, GetAndPostGiveStatusHeadersAndBody) {
  std::mutex mutex;
  std::vector<http::Header> sent_headers;
  std::string sent_body;
  TestServer server([&](http::Request& request) {
    std::lock_guard lock(mutex);
    sent_headers = request.headers;
    // The 10'000 limit exceeds the 3006-byte payload posted below; "?" marks a body that could not
    // be read.
    sent_body = request.read_body(10'000).value_or("?");
    return http::Response{.status = 404, .headers = {{"X-Thing", "A"}, {"Content-Type", "text/plain"}},
                          .body = request.method + " answered"};
  });
  const http::ClientOptions options{.headers = {{"X-Asked", "yes"}}, .user_agent = "JiveLantern-test"};

  const auto got = http::get(server.url("/thing?q=1"), options);
  ASSERT_TRUE(got) << got.error();
  // A 404 still comes back as a reply with its body, not as an error.
  EXPECT_EQ(got->status, 404u);
  EXPECT_EQ(got->body, "GET answered");
  // Header lookup ignores case, and the check below shows that names are stored lower-cased.
  EXPECT_EQ(got->header("X-THING"), "A");
  EXPECT_TRUE(std::ranges::all_of(got->headers, [](const http::Header& h) {
    return std::ranges::none_of(h.first, [](char c) { return c >= 'A' && c <= 'Z'; });
  }));
  EXPECT_EQ(got->url, server.url("/thing?q=1"));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(http::last_header(sent_headers, "x-asked"), "yes");
    EXPECT_EQ(http::last_header(sent_headers, "user-agent"), "JiveLantern-test");
  }

  const std::string payload = "{\"a\":" + std::string(3000, '1') + "}";
  const auto posted = http::post(server.url("/p"), payload, "application/json", options);
  ASSERT_TRUE(posted) << posted.error();
  EXPECT_EQ(posted->body, "POST answered");
  std::lock_guard lock(mutex);
  EXPECT_EQ(sent_body, payload);
  EXPECT_EQ(http::last_header(sent_headers, "content-type"), "application/json");
  // No Expect header is sent, even for a 3006-byte body.
  EXPECT_EQ(http::last_header(sent_headers, "expect"), std::nullopt);
}

TEST(HttpClient, GetGivesUpAtTheTimeOut) {
  Gate gate;
  TestServer server([&](http::Request&) {
    // The handler blocks until the gate opens, so only the 300 ms timeout can end the request.
    gate.wait();
    return http::Response{.body = "late"};
  });
  const auto start = Clock::now();
  const auto got = http::get(server.url("/slow"), {.timeout = 300ms});
  EXPECT_LT(Clock::now() - start, 3s);
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().find("timed out"), std::string::npos) << got.error();
  // Opening the gate lets the blocked handler return.
  gate.open();
}

TEST(HttpClient, RefusesBodiesOverTheLimit) {
  const auto body = std::make_shared<const std::string>(pattern(10'000));
  TestServer server([&](http::Request& request) {
    if (request.target == "/length") return http::Response{.body = *body};
    return http::Response{.body = stream_of(body, std::nullopt)};  // chunked: no length up front
  });
  for (const char* target : {"/length", "/chunked"}) {
    SCOPED_TRACE(target);
    // With a declared length and with a chunked body alike, the limit is inclusive: 10'000 bytes
    // fail with max_body 9'999 and pass with 10'000.
    const auto refused = http::get(server.url(target), {.max_body = 9'999});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "response too large");
    const auto taken = http::get(server.url(target), {.max_body = 10'000});
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_TRUE(taken->body == *body);
  }
}

TEST(HttpClient, RefusesUnreachableServersAndOtherSchemes) {
  // Port 1 on loopback should refuse the connection; the other three URLs fail on scheme or
  // syntax.
  for (const char* url : {"http://127.0.0.1:1/", "file:///etc/hostname", "ftp://127.0.0.1/x", "not a url"}) {
    SCOPED_TRACE(url);
    const auto got = http::get(url, {.connect_timeout = 2s});
    ASSERT_FALSE(got);
    EXPECT_FALSE(got.error().empty());
    const auto stream = http::open_stream(url, {.connect_timeout = 2s});
    ASSERT_FALSE(stream);
    EXPECT_FALSE(stream.error().empty());
  }
}

TEST(HttpClient, ConnectsOnlyToAllowedPeerAddresses) {
  TestServer server([](http::Request&) { return http::Response{.body = "reached"}; });
  std::vector<std::string> asked;
  const auto only = [&asked](std::string allowed) {
    // allow_address is called with each resolved peer address; this one records them and allows a
    // single address.
    return http::ClientOptions{.connect_timeout = 2s, .allow_address = [&asked, allowed](const std::string& address) {
                                 asked.push_back(address);
                                 return address == allowed;
                               }};
  };
  // A name is checked by the address it resolves to, not by its spelling.
  const std::string by_name = "http://localhost:" + std::to_string(server.port()) + "/";
  for (const std::string& url : {server.url("/"), by_name}) {
    SCOPED_TRACE(url);
    asked.clear();
    EXPECT_FALSE(http::get(url, only("192.0.2.1")));
    EXPECT_FALSE(http::open_stream(url, only("192.0.2.1")));
    EXPECT_NE(std::find(asked.begin(), asked.end(), "127.0.0.1"), asked.end());
  }
  const auto allowed = http::get(server.url("/"), only("127.0.0.1"));
  ASSERT_TRUE(allowed) << allowed.error();
  EXPECT_EQ(allowed->body, "reached");
}

TEST(HttpClient, FollowsRedirectsOnlyWhenAskedAndOnlyToHttp) {
  TestServer server([](http::Request& request) {
    const auto redirect = [](std::string location) {
      return http::Response{.status = 302, .headers = {{"Location", std::move(location)}}, .body = "moved"};
    };
    if (request.target == "/start") return redirect("/final");
    if (request.target == "/loop") return redirect("/loop");
    if (request.target == "/to-file") return redirect("file:///etc/hostname");
    return http::Response{.body = "arrived at " + request.target};
  });
  struct Case {
    const char* target;
    bool follow;
    unsigned status;       // 0: the request fails
    const char* location;  // expected Location header, or nullptr
    const char* body;
    const char* final_target;
  };
  const Case cases[] = {
      {"/start", false, 302, "/final", "moved", "/start"},
      {"/start", true, 200, nullptr, "arrived at /final", "/final"},
      {"/loop", true, 0, nullptr, "", ""},
      {"/to-file", true, 0, nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + (c.follow ? " followed" : " not followed"));
    const http::ClientOptions options{.follow_redirects = c.follow, .max_redirects = 3};
    const auto got = http::get(server.url(c.target), options);
    auto stream = http::open_stream(server.url(c.target), options);
    if (c.status == 0) {
      EXPECT_FALSE(got);
      EXPECT_FALSE(stream);
      continue;
    }
    ASSERT_TRUE(got) << got.error();
    ASSERT_TRUE(stream) << stream.error();
    const auto expected_location = c.location ? std::optional<std::string_view>(c.location) : std::nullopt;
    EXPECT_EQ(got->status, c.status);
    EXPECT_EQ(got->header("location"), expected_location);
    EXPECT_EQ(got->body, c.body);
    // url is the address after redirects, not the one first requested.
    EXPECT_EQ(got->url, server.url(c.final_target));
    EXPECT_EQ(stream->status(), c.status);
    EXPECT_EQ(stream->header("location"), expected_location);
    EXPECT_EQ(read_all(*stream), c.body);
    EXPECT_EQ(stream->url(), server.url(c.final_target));
  }
}

TEST(HttpClientStream, ReadsALongBodyPieceByPiece) {
  // With the 999-byte buffer, 3'000'017 bytes leave a final partial read of 20 bytes.
  const auto contents = std::make_shared<const std::string>(pattern(3'000'017));
  TestServer server([&](http::Request& request) {
    const bool with_length = request.target == "/length";
    return http::Response{.headers = {{"Content-Type", "audio/mpeg"}},
                          .body = stream_of(contents, with_length ? std::optional<std::uint64_t>(contents->size())
                                                                  : std::nullopt)};
  });
  for (const char* target : {"/chunked", "/length"}) {
    SCOPED_TRACE(target);
    auto stream = http::open_stream(server.url(target), {});
    ASSERT_TRUE(stream) << stream.error();
    EXPECT_EQ(stream->status(), 200u);
    EXPECT_EQ(stream->header("content-type"), "audio/mpeg");
    const auto body = read_all(*stream, 999);
    ASSERT_TRUE(body) << body.error();
    EXPECT_TRUE(*body == *contents) << "body of " << body->size() << " bytes differs";
    std::array<char, 8> after_end;
    // Reading again after the end keeps returning 0 instead of failing.
    EXPECT_EQ(stream->read(after_end), 0u);
  }
}

TEST(HttpClientStream, DroppingAnEndlessStreamEndsTheUpstreamResponse) {
  std::atomic<std::size_t> upstream_reads = 0;
  TestServer server([&](http::Request&) {
    http::StreamBody endless = stream_of(std::make_shared<const std::string>(), std::nullopt);
    // Wraps the endless body so the test can count how often the server asks it for bytes.
    return http::Response{.body = http::StreamBody{.read = [&, inner = std::move(endless.read)](std::span<char> buffer) {
      ++upstream_reads;
      return inner(buffer);
    }}};
  });
  {
    auto stream = http::open_stream(server.url("/radio"), {});
    ASSERT_TRUE(stream) << stream.error();
    std::string buffer(4096, '\0');
    // About 2 MB are read, and then the stream is dropped at the end of the block.
    for (std::size_t total = 0; total < 2'000'000;) {
      const auto got = stream->read(buffer);
      ASSERT_TRUE(got && *got > 0);
      total += *got;
    }
  }
  // The upstream response ends on its own once its writes fail.
  bool ended = false;
  // Waits up to 3 seconds; the upstream counts as ended once a 100 ms pause sees no new reads.
  for (int i = 0; i < 30 && !ended; ++i) {
    const std::size_t before = upstream_reads;
    std::this_thread::sleep_for(100ms);
    ended = upstream_reads == before;
  }
  EXPECT_TRUE(ended);
}

TEST(HttpClientStream, ReportsAnUpstreamThatBreaksOffMidBody) {
  const auto contents = std::make_shared<const std::string>(pattern(100'000));
  TestServer server([&](http::Request& request) {
    const bool with_length = request.target == "/length";
    // For /length the declared 200'000 bytes exceed the 100'000 sent, and for /chunked the final
    // chunk never comes; both must show as a read error, not as an end.
    return http::Response{.body = stream_of(contents, with_length ? std::optional<std::uint64_t>(200'000) : std::nullopt,
                                            /*fail_at_end=*/true)};
  });
  for (const char* target : {"/chunked", "/length"}) {
    SCOPED_TRACE(target);
    auto stream = http::open_stream(server.url(target), {});
    ASSERT_TRUE(stream) << stream.error();
    std::string received;
    std::string buffer(4096, '\0');
    std::expected<std::size_t, std::string> got;
    while ((got = stream->read(buffer)) && *got > 0) received.append(buffer.data(), *got);
    EXPECT_FALSE(got) << "the break was taken for the end of the body";
    // Every byte sent before the break still reaches the reader.
    EXPECT_TRUE(received == *contents) << received.size() << " bytes before the break";
  }
}

TEST(HttpClientStream, FailsWhenNoByteArrivesWithinTheTimeOut) {
  Gate gate;
  TestServer server([&](http::Request& request) {
    // /no-head blocks before any reply, so not even the status line arrives.
    if (request.target == "/no-head") gate.wait();
    auto sent = std::make_shared<bool>(false);
    return http::Response{.body = http::StreamBody{.read = [&gate, sent](std::span<char> buffer) {
      // Other paths send one byte "a" and then block on the gate at the second read.
      if (std::exchange(*sent, true)) gate.wait();
      buffer[0] = 'a';
      return std::expected<std::size_t, std::string>(1);
    }}};
  });

  const auto start = Clock::now();
  const auto headless = http::open_stream(server.url("/no-head"), {.timeout = 300ms});
  ASSERT_FALSE(headless);
  // The same timeout text covers a missing head and, below, a stalled body.
  EXPECT_EQ(headless.error(), "no data for 300 ms");
  EXPECT_LT(Clock::now() - start, 3s);

  auto stream = http::open_stream(server.url("/stall"), {.timeout = 300ms});
  ASSERT_TRUE(stream) << stream.error();
  std::array<char, 16> buffer;
  const auto first = stream->read(buffer);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(std::string_view(buffer.data(), *first), "a");
  const auto stalled_at = Clock::now();
  const auto stalled = stream->read(buffer);
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error(), "no data for 300 ms");
  // The 250 ms floor leaves room for timer slack under the 300 ms timeout while still showing that
  // the read really waited.
  EXPECT_GE(Clock::now() - stalled_at, 250ms);
  EXPECT_LT(Clock::now() - stalled_at, 3s);
  gate.open();
}

}  // namespace
