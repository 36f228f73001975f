// Start-up environment: boolean switches, the data directory, launch flags, window sizes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell {

// True only for "1", "true", "yes" or "on" (trimmed, ASCII case ignored) in a valid UTF-8 value.
bool env_flag(const char* name);

// JIVELANTERN_DATA_DIR, else XDG_DATA_HOME/jivelantern, else HOME/.local/share/jivelantern,
// else <temp>/jivelantern. Resolved anew on every call.
std::filesystem::path default_data_dir();

struct LaunchFlags {
  bool kiosk = false;
  bool fullscreen = false;
};
// "--kiosk"/"--fullscreen" anywhere in args force a flag on; otherwise its environment switch decides.
LaunchFlags launch_flags(std::span<const std::string_view> args);

// Disables WebKit's DMA-BUF renderer on GPUs where it fails (virtio_gpu, nouveau) and its
// compositing on machines with no GPU render node (the first one is always renderD128), each
// unless the user already chose. exists() is the path test, replaceable in tests. Call before any
// thread starts.
void apply_rendering_workaround(
    const std::function<bool(const std::filesystem::path&)>& exists = [](const std::filesystem::path& p) {
      std::error_code ec;
      const std::filesystem::file_status status = std::filesystem::status(p, ec);
      return !ec && std::filesystem::exists(status);
    });

// An unsigned 32-bit decimal ("+" allowed, nothing else) from the environment, e.g. JIVELANTERN_WIDTH.
std::optional<std::uint32_t> env_window_dimension(const char* name);
std::optional<std::uint32_t> parse_window_dimension(std::string_view text);

}  // namespace shell
