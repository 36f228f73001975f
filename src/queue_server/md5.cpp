/*
 * Computes an MD5 digest with OpenSSL's one-shot EVP_Digest and returns it as hexadecimal text,
 * throwing instead of returning empty text when the digest fails.
 */
#include "queue_server/md5.hpp"

#include <openssl/evp.h>

#include <span>
#include <stdexcept>

#include "common/hex.hpp"

namespace queue_server {

std::string md5_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 is not available");
  }
  return common::to_hex(std::span<const unsigned char>(digest, length));
}

}  // namespace queue_server
