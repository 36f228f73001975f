/*
 * Reads start-up settings from the environment and the command line: boolean switches, the data
 * directory, launch flags and window sizes. It also sets WebKit rendering variables before the
 * program starts threads. For every function that reads through unicode_env, a value that is not
 * valid UTF-8 counts as unset.
 */
#include "shell/env.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>

#include "common/text.hpp"

namespace shell {
namespace {

// The variable's value when it is set and valid UTF-8.
std::optional<std::string_view> unicode_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !common::is_valid_utf8(value)) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

bool env_flag(const char* name) {
  const auto value = unicode_env(name);
  if (!value) return false;
  // Example: " Yes " trims to "Yes" and lowers to "yes", so it counts as on, while "2" counts as
  // off.
  const std::string normalised = common::ascii_lower(common::trim(*value));
  return normalised == "1" || normalised == "true" || normalised == "yes" || normalised == "on";
}

std::filesystem::path default_data_dir() {
  // An empty JIVELANTERN_DATA_DIR or XDG_DATA_HOME falls through to the next choice, but HOME is
  // used even when empty.
  if (const auto dir = unicode_env("JIVELANTERN_DATA_DIR"); dir && !dir->empty()) {
    return std::filesystem::path(*dir);
  }
  if (const auto xdg = unicode_env("XDG_DATA_HOME"); xdg && !xdg->empty()) {
    return std::filesystem::path(*xdg) / "jivelantern";
  }
  if (const auto home = unicode_env("HOME")) {
    return std::filesystem::path(*home) / ".local" / "share" / "jivelantern";
  }
  std::error_code ec;
  // The error_code form keeps temp_directory_path from throwing; "/tmp" is the fallback when it
  // fails.
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return temp / "jivelantern";
}

LaunchFlags launch_flags(std::span<const std::string_view> args) {
  const auto has = [&](std::string_view flag) {
    for (const std::string_view arg : args) {
      if (arg == flag) return true;
    }
    return false;
  };
  return LaunchFlags{
      .kiosk = has("--kiosk") || env_flag("JIVELANTERN_KIOSK"),
      .fullscreen = has("--fullscreen") || env_flag("JIVELANTERN_FULLSCREEN"),
  };
}

void apply_rendering_workaround(const std::function<bool(const std::filesystem::path&)>& exists) {
  // Without a render node the only OpenGL is a software one, and compositing through it costs
  // about four times the processor time per frame of drawing the page without it.
  if (std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE") == nullptr && !exists("/dev/dri/renderD128")) {
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  }
  if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr) return;
  const bool nouveau = exists("/sys/module/nouveau");
  const bool virtio_gpu = exists("/sys/module/virtio_gpu");
  // virtio_gpu is tested first, so a machine with both modules also gets the shared-memory
  // setting.
  if (virtio_gpu) {
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    ::setenv("WEBKIT_DMABUF_RENDERER_FORCE_SHM", "1", 1);
  } else if (nouveau) {
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  }
}

std::optional<std::uint32_t> parse_window_dimension(std::string_view text) {
  // One leading plus is dropped; a second plus or a minus sign fails the digit check below.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports overflow above 4294967295, so "4294967296" yields nothing rather than a
  // wrapped number.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> env_window_dimension(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return parse_window_dimension(value);
}

}  // namespace shell
