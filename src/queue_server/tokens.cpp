/*
 * Mints and verifies page tokens. new_token draws random bytes. PageTokens::mint limits how many
 * new tokens each client gets per window and keeps recent tokens in a bounded ring. check scans
 * that ring under the same mutex.
 */
#include "queue_server/tokens.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>

#include "common/hex.hpp"

namespace queue_server {
namespace {

std::string hex_number(std::uint64_t value) {
  std::array<unsigned char, 8> bytes;
  // Fills the bytes most significant first, so the hex reads as the number, then strips leading
  // zeros: 255 gives "ff".
  for (int i = 7; i >= 0; --i, value >>= 8) bytes[static_cast<std::size_t>(i)] = value & 0xff;
  std::string text = common::to_hex(bytes);
  const std::size_t first = text.find_first_not_of('0');
  return first == std::string::npos ? "0" : text.substr(first);
}

// Used only when the random source fails: unique within the process, unpredictable enough to
// keep a guest from guessing another page's token offhand.
std::string fallback_token() {
  static std::atomic<std::uint64_t> counter{0};
  const std::uint64_t n = counter.fetch_add(1);
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // The seed joins the clock and the counter, so two calls in the same nanosecond still differ.
  const std::string seed = hex_number(nanos > 0 ? static_cast<std::uint64_t>(nanos) : 0) + ":" + hex_number(n);
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest;
  SHA256(reinterpret_cast<const unsigned char*>(seed.data()), seed.size(), digest.data());
  return common::to_hex(digest);
}

}  // namespace

std::string new_token() {
  std::array<unsigned char, 16> bytes;
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return fallback_token();
  return common::to_hex(bytes);
}

std::string PageTokens::mint(const std::string& client, std::chrono::steady_clock::time_point now) {
  // The token is drawn before locking, keeping the random source out of the critical section; it
  // is discarded when the latest is reused.
  std::string token = new_token();
  std::lock_guard lock(mutex_);
  // Stale client windows are swept only once more than 512 clients are tracked, so most page loads
  // do not scan the map.
  if (clients_.size() > ring_size) {
    std::erase_if(clients_, [&](const auto& entry) { return now - entry.second.start >= window; });
  }
  ClientWindow& entry = clients_[client];
  if (entry.minted == 0 || now - entry.start >= window) entry = ClientWindow{.start = now};
  // After 8 new tokens in a window, the latest is reused only while it is still in the ring; once
  // it is pushed out, the client gets a fresh token and its count passes 8.
  if (entry.minted >= fresh_per_window && std::ranges::find(ring_, entry.latest) != ring_.end()) return entry.latest;
  ++entry.minted;
  entry.latest = token;
  if (ring_.size() >= ring_size) ring_.pop_front();
  ring_.push_back(token);
  return token;
}

bool PageTokens::check(std::string_view token) const {
  if (token.empty()) return false;
  std::lock_guard lock(mutex_);
  bool found = false;
  // No early exit and no byte-wise short cut, so the time taken tells nothing about a token.
  for (const std::string& known : ring_) {
    // Sizes are compared first because CRYPTO_memcmp needs equal lengths.
    found |= known.size() == token.size() && CRYPTO_memcmp(known.data(), token.data(), token.size()) == 0;
  }
  return found;
}

}  // namespace queue_server
