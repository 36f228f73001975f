// credits.json as the kiosk reads it back: any text gives counters, and a check value that
// matches them is the only way to integrity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/credits_store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const shell::CreditsState state =
      shell::credits_from_text(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!state.integrity && state.bank != 0) std::abort();
  return 0;
}
