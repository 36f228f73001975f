// The server frame over real loopback connections: what reaches the handler, keep-alive and
// request bodies, and how each kind of response body is framed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/http_test_client.hpp"
#include "support/http_test_server.hpp"

namespace {

using test_support::RawConnection;
using test_support::raw_exchange;
using test_support::TestServer;

// Bytes 0..size-1 of a recognisable pattern that never repeats with a short period.
std::string pattern(std::size_t size, std::size_t from = 0) {
  // For example, byte 1 is 7919 % 256 = 239. Because 7919 is odd, the product alone repeats every
  // 256 bytes; the (from + i) / 251 term adds one every 251 bytes and breaks that period.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(((from + i) * 7919 + (from + i) / 251) % 256);
  return bytes;
}

http::Response text(std::string body) { return http::Response{.body = std::move(body)}; }

TEST(HttpServer, HandsTheRequestAsSentToTheHandler) {
  // The handler runs on a server thread, so its copies of the request and body are guarded for the
  // test thread that reads them afterwards.
  std::mutex mutex;
  http::Request seen;
  std::string body;
  TestServer server([&](http::Request& request) {
    std::lock_guard lock(mutex);
    seen = request;
    // A limit of 100 covers the 5-byte body; if reading fails, the marker text makes the mismatch
    // visible in the assertion.
    body = request.read_body(100).value_or("read failed");
    // Two headers that differ only in letter case are both sent, in order. The server appends
    // Content-Length 4 after them, as the check below expects.
    return http::Response{.status = 201, .headers = {{"X-Answer", "42"}, {"x-answer", "43"}}, .body = "made"};
  });

  // An unknown method is passed through. The target keeps %20, %2F and + exactly as sent, with no
  // decoding.
  const auto reply = raw_exchange(server.port(),
                                  "BREW /pot%201?x=1&y=%2F+z HTTP/1.1\r\nHost: pot\r\nX-Dup: one\r\n"
                                  "Content-Length: 5\r\nx-dup: two\r\n\r\nhello");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->status, 201u);
  EXPECT_EQ(reply->body, "made");
  EXPECT_EQ(reply->headers, (std::vector<http::Header>{{"X-Answer", "42"}, {"x-answer", "43"}, {"Content-Length", "4"}}));

  std::lock_guard lock(mutex);
  EXPECT_EQ(seen.method, "BREW");
  EXPECT_EQ(seen.target, "/pot%201?x=1&y=%2F+z");
  EXPECT_EQ(seen.remote_address, "127.0.0.1");
  EXPECT_EQ(seen.headers, (std::vector<http::Header>{
                              {"Host", "pot"}, {"X-Dup", "one"}, {"Content-Length", "5"}, {"x-dup", "two"}}));
  // header() matches case-insensitively and returns the last match, here "two". first_header()
  // returns the earliest, "one".
  EXPECT_EQ(seen.header("X-DUP"), "two");
  EXPECT_EQ(seen.first_header("x-dup"), "one");
  EXPECT_EQ(seen.header("missing"), std::nullopt);
  EXPECT_EQ(body, "hello");
}

TEST(HttpServer, KeepsConnectionsAliveByProtocolVersionAndConnectionHeader) {
  struct Case {
    const char* request_line_and_headers;
    bool stays_open;
  };
  // HTTP/1.1 stays open unless the request says Connection: close. HTTP/1.0 closes unless it asks
  // for keep-alive. The 1.0 rows send no Host header.
  const Case cases[] = {
      {"GET /one HTTP/1.1\r\nHost: h\r\n", true},
      {"GET /one HTTP/1.1\r\nHost: h\r\nConnection: close\r\n", false},
      {"GET /one HTTP/1.0\r\n", false},
      {"GET /one HTTP/1.0\r\nConnection: keep-alive\r\n", true},
  };
  TestServer server([](http::Request& request) { return text("at " + request.target); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request_line_and_headers);
    RawConnection connection(server.port());
    // The extra CRLF ends the header block that each case leaves open.
    ASSERT_TRUE(connection.send(std::string(c.request_line_and_headers) + "\r\n"));
    const auto first = connection.read_response();
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->body, "at /one");
    if (c.stays_open) {
      ASSERT_TRUE(connection.send("GET /two HTTP/1.1\r\nHost: h\r\n\r\n"));
      const auto second = connection.read_response();
      ASSERT_TRUE(second) << second.error();
      EXPECT_EQ(second->body, "at /two");
    } else {
      EXPECT_EQ(first->header("Connection"), "close");
      EXPECT_TRUE(connection.closed_by_peer());
    }
  }
}

TEST(HttpServer, ReadsBodiesUpToTheHandlersLimitAndClosesWhenOneIsLeftUnread) {
  struct Case {
    const char* name;
    const char* request;  // headers after the request line, and the body
    bool read;
    std::string expected;  // what read_body gave
    bool stays_open;
  };
  // The handler reads with a limit of 5 bytes. Six bytes, whether declared by Content-Length or
  // summed over chunks (3 + 3), give the error text and a closed connection. A body the handler
  // never reads also ends the connection, so its bytes are never parsed as the next request.
  const Case cases[] = {
      {"length at the limit", "Content-Length: 5\r\n\r\nhello", true, "hello", true},
      {"chunked at the limit", "Transfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n", true, "hello", true},
      {"no body", "\r\n", true, "", true},
      {"length over the limit", "Content-Length: 6\r\n\r\nhello!", true, "request body too large", false},
      {"chunked over the limit", "Transfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n3\r\nlo!\r\n0\r\n\r\n", true,
       "request body too large", false},
      {"body not read", "Content-Length: 5\r\n\r\nhello", false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server([&](http::Request& request) {
      if (request.target != "/post") return text("next");
      if (!c.read) return text("");
      auto body = request.read_body(5);
      // On failure, the error string becomes the reply body so the test can compare it.
      return text(body ? *body : body.error());
    });
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.send(std::string("POST /post HTTP/1.1\r\nHost: h\r\n") + c.request));
    const auto reply = connection.read_response();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->body, c.expected);
    if (c.stays_open) {
      ASSERT_TRUE(connection.send("GET /next HTTP/1.1\r\nHost: h\r\n\r\n"));
      const auto next = connection.read_response();
      ASSERT_TRUE(next) << next.error();
      EXPECT_EQ(next->body, "next");
    } else {
      EXPECT_EQ(reply->header("Connection"), "close");
      EXPECT_TRUE(connection.closed_by_peer());
    }
  }
}

TEST(HttpServer, SendsAFileRangeInChunksAndClosesTheFile) {
  const std::string contents = pattern(300'000);
  // The process id keeps the temporary name distinct between test processes running at the same
  // time.
  const auto path = std::filesystem::temp_directory_path() / ("jl_http_file_" + std::to_string(::getpid()));
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
  }
  // The handler stores the descriptor on a server thread and the test thread reads it later, hence
  // the atomic.
  std::atomic<int> sent_fd = -1;
  TestServer server([&](http::Request&) {
    sent_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The range ends at byte 1234 + 250000 = 251234, inside the 300000-byte file, so the whole
    // length can be sent.
    return http::Response{.headers = {{"Content-Type", "audio/flac"}},
                          .body = http::FileBody{.fd = sent_fd.load(), .offset = 1234, .length = 250'000}};
  });

  const auto reply = raw_exchange(server.port(), "GET /f HTTP/1.1\r\nHost: h\r\n\r\n");
  // The file is removed before the ASSERT so that a failed assertion, which returns from the test,
  // does not leave it behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->header("Content-Length"), "250000");
  EXPECT_EQ(reply->header("Content-Type"), "audio/flac");
  EXPECT_TRUE(reply->body == contents.substr(1234, 250'000)) << "body differs from the file range";
  // The descriptor is closed once the response is out (allow the server thread a moment).
  bool closed = false;
  for (int i = 0; i < 100 && !closed; ++i) {
    // F_GETFD on a closed descriptor fails with EBADF. The check is polled for up to 100 × 10 ms =
    // 1 s because the close happens on the server thread.
    closed = ::fcntl(sent_fd.load(), F_GETFD) == -1 && errno == EBADF;
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(closed);
}

TEST(HttpServer, FramesStreamBodiesByLengthChunksOrConnectionEnd) {
  struct Case {
    const char* version;
    bool declares_length;
    const char* content_length;     // expected header, or nullptr
    const char* transfer_encoding;  // expected header, or nullptr
    bool closes;
  };
  // HTTP/1.1 without a length gets chunked framing; with a length it gets Content-Length; HTTP/1.0
  // without a length gets neither, and the body ends when the connection closes.
  const Case cases[] = {
      {"HTTP/1.1", false, nullptr, "chunked", false},
      {"HTTP/1.1", true, "200003", nullptr, false},
      {"HTTP/1.0", false, nullptr, nullptr, true},
  };
  // 200003 is not a multiple of any piece size, so the last piece is a partial one.
  const std::string contents = pattern(200'003);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + (c.declares_length ? " with length" : " without length"));
    TestServer server([&](http::Request&) {
      // Pieces of varying size, smaller and larger than one write.
      auto offset = std::make_shared<std::size_t>(0);
      auto piece = std::make_shared<std::size_t>(1);
      http::StreamBody stream{.read = [&contents, offset, piece](std::span<char> buffer) -> std::expected<std::size_t, std::string> {
        // Once the offset reaches the end, count is 0; the test relies on this to end the body.
        const std::size_t count = std::min({buffer.size(), contents.size() - *offset, *piece});
        std::copy_n(contents.data() + *offset, count, buffer.data());
        *offset += count;
        *piece = *piece * 3 % 70'001 + 1;
        return count;
      }};
      if (c.declares_length) stream.length = contents.size();
      return http::Response{.body = std::move(stream)};
    });
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.send(std::string("GET /s ") + c.version + "\r\nHost: h\r\n\r\n"));
    const auto reply = connection.read_response();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->header("Content-Length"), c.content_length ? std::optional<std::string_view>(c.content_length) : std::nullopt);
    EXPECT_EQ(reply->header("Transfer-Encoding"), c.transfer_encoding ? std::optional<std::string_view>(c.transfer_encoding) : std::nullopt);
    EXPECT_TRUE(reply->body == contents) << "body of " << reply->body.size() << " bytes differs";
    if (c.closes) {
      EXPECT_TRUE(connection.closed_by_peer());
    }
  }
}

TEST(HttpServer, SendsNoBodyForHeadAndNoContent) {
  TestServer server([](http::Request& request) {
    // A 204 reply carries no body, and the check below expects no Content-Length header either.
    if (request.target == "/empty") return http::Response{.status = 204};
    return text(request.method == "HEAD" ? "the body a GET would get" : "other");
  });
  RawConnection connection(server.port());
  ASSERT_TRUE(connection.send("HEAD /h HTTP/1.1\r\nHost: h\r\n\r\n"));
  const auto head = connection.read_response(true);
  ASSERT_TRUE(head) << head.error();
  // HEAD reports the length a GET would get: "the body a GET would get" is 24 bytes, but none of
  // those bytes are sent.
  EXPECT_EQ(head->header("Content-Length"), "24");
  ASSERT_TRUE(connection.send("OPTIONS /empty HTTP/1.1\r\nHost: h\r\n\r\n"));
  const auto empty = connection.read_response();
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->status, 204u);
  EXPECT_EQ(empty->header("Content-Length"), std::nullopt);
  // Had a body been sent after either head, it would be read as this response.
  ASSERT_TRUE(connection.send("GET /g HTTP/1.1\r\nHost: h\r\n\r\n"));
  const auto after = connection.read_response();
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->status, 200u);
  EXPECT_EQ(after->body, "other");
}

TEST(HttpServer, AnswersAFailingHandlerWith500AndKeepsServing) {
  // A standard exception and a thrown int give the same 500 JSON reply, and the connection stays
  // open for the next request.
  TestServer server([](http::Request& request) -> http::Response {
    if (request.target == "/throw") throw std::runtime_error("boom");
    if (request.target == "/throw-int") throw 7;
    return text("fine");
  });
  RawConnection connection(server.port());
  for (const char* target : {"/throw", "/throw-int"}) {
    ASSERT_TRUE(connection.send(std::string("GET ") + target + " HTTP/1.1\r\nHost: h\r\n\r\n"));
    const auto failed = connection.read_response();
    ASSERT_TRUE(failed) << failed.error();
    EXPECT_EQ(failed->status, 500u);
    EXPECT_EQ(failed->header("Content-Type"), "application/json");
    EXPECT_EQ(failed->body, R"({"error":"internal error"})");
  }
  ASSERT_TRUE(connection.send("GET /ok HTTP/1.1\r\nHost: h\r\n\r\n"));
  const auto next = connection.read_response();
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next->body, "fine");
}

}  // namespace
