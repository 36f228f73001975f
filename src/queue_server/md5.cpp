#include "queue_server/md5.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace queue_server {

std::string md5_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 is not available");
  }
  constexpr char hex_digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(hex_digits[digest[i] >> 4]);
    text.push_back(hex_digits[digest[i] & 0xF]);
  }
  return text;
}

}  // namespace queue_server
