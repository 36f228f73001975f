// Diagnostics: one line per event on standard error, each beginning "[jivelantern] ".
#pragma once
#include <string_view>

namespace common {
// Writes "[jivelantern] " + message + "\n" in one write, so lines of threads never interleave.
void log_line(std::string_view message);
}  // namespace common
