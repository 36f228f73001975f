/*
 * Builds the whole prefixed line before writing it to standard error, and writes again after any
 * partial write until every byte is out.
 */
#include "common/log.hpp"

#include <unistd.h>

#include <string>

namespace common {
void log_line(std::string_view message) {
  std::string line = "[jivelantern] ";
  line.append(message);
  line.push_back('\n');
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    // A failed or zero-byte write ends the attempt silently, so logging never reports an error of
    // its own.
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}
}  // namespace common
