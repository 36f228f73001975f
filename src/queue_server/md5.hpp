// MD5 digests as text, for Subsonic tokens and art cache file names.
#pragma once
#include <string>
#include <string_view>

namespace queue_server {

// MD5 of bytes as 32 lower-case hexadecimal digits.
std::string md5_hex(std::string_view bytes);

}  // namespace queue_server
