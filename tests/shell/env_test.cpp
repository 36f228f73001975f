/*
 * Tests the environment helpers: which words env_flag accepts as true, the variable precedence of
 * default_data_dir, launch_flags built from exact argv entries and the environment, and the
 * variables that apply_rendering_workaround sets from probed paths. It also tests which texts
 * parse_window_dimension accepts. Each case uses its own ScopedEnv, and passing nullopt to set
 * stands for an unset variable.
 */
#include "shell/env.hpp"

#include <gtest/gtest.h>

#include <set>

#include "support/scoped_env.hpp"

namespace {

using test_support::ScopedEnv;

TEST(EnvFlag, AcceptsOnlyTheFourTrueWords) {
  // Case and surrounding whitespace are ignored, as in " Yes \t", but only 1, true, yes and on
  // count as true. "y", "enabled" and a true word followed by more text all read as false.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"1", true},      {"true", true},  {"TRUE", true}, {" Yes \t", true}, {"on", true},
      {std::nullopt, false}, {"", false}, {"0", false},  {"y", false},      {"2", false},
      {"enabled", false},    {"\xff", false},            {"yes please", false},
  };
  for (const auto& [value, expected] : cases) {
    ScopedEnv env;
    env.set("JIVELANTERN_TEST_FLAG", value);
    EXPECT_EQ(shell::env_flag("JIVELANTERN_TEST_FLAG"), expected) << (value ? *value : "<unset>");
  }
}

TEST(DefaultDataDir, FollowsThePrecedenceOfTheVariables) {
  struct Case {
    std::optional<std::string> data_dir, xdg, home;
    std::string expected;
  };
  // A non-empty data dir wins. An empty one is passed over, so XDG_DATA_HOME plus the app folder
  // applies. An empty or unset XDG_DATA_HOME falls through to HOME/.local/share.
  const Case cases[] = {
      {"/srv/jl", "/x", "/h", "/srv/jl"},
      {"", "/x", "/h", "/x/jivelantern"},
      {std::nullopt, "", "/h", "/h/.local/share/jivelantern"},
      {std::nullopt, std::nullopt, "/h", "/h/.local/share/jivelantern"},
      {std::nullopt, "\xff", "/h", "/h/.local/share/jivelantern"},
  };
  for (const Case& c : cases) {
    ScopedEnv env;
    env.set("JIVELANTERN_DATA_DIR", c.data_dir).set("XDG_DATA_HOME", c.xdg).set("HOME", c.home);
    EXPECT_EQ(shell::default_data_dir(), std::filesystem::path(c.expected));
  }
  ScopedEnv env;
  env.set("JIVELANTERN_DATA_DIR", std::nullopt).set("XDG_DATA_HOME", std::nullopt).set("HOME", std::nullopt);
  // Even with all three variables unset, a path is still produced, and it ends in the app folder.
  EXPECT_EQ(shell::default_data_dir().filename(), "jivelantern");
}

TEST(LaunchFlags, ExactArgumentsWinOverTheEnvironment) {
  ScopedEnv env;
  env.set("JIVELANTERN_KIOSK", "0").set("JIVELANTERN_FULLSCREEN", std::nullopt);
  const std::string_view forced[] = {"jivelantern", "--kiosk", "--fullscreen"};
  // The exact arguments turn both flags on even though the kiosk variable is "0".
  EXPECT_TRUE(shell::launch_flags(forced).kiosk);
  EXPECT_TRUE(shell::launch_flags(forced).fullscreen);

  const std::string_view near_misses[] = {"jivelantern", "--kiosk=1", "--KIOSK", "--Fullscreen"};
  // Arguments with a value, or in another case, do not count. The environment variable alone can
  // still enable kiosk.
  EXPECT_FALSE(shell::launch_flags(near_misses).kiosk);
  EXPECT_FALSE(shell::launch_flags(near_misses).fullscreen);
  env.set("JIVELANTERN_KIOSK", " yes ");
  EXPECT_TRUE(shell::launch_flags(near_misses).kiosk);
}

TEST(RenderingWorkaround, DependsOnTheGpuAndAnEarlierChoice) {
  const std::string gpu = "/dev/dri/renderD128";
  struct Case {
    std::optional<std::string> preset_dmabuf, preset_compositing;
    std::set<std::string> paths;
    std::optional<std::string> disable, force_shm, no_compositing;
  };
  // The probed paths stand for a render node and loaded kernel modules. nouveau disables the
  // dmabuf renderer, and virtio_gpu also forces shm. A preset dmabuf value, even an empty one, is
  // kept and then no shm is set. With no render node, compositing is disabled unless a value was
  // preset.
  const Case cases[] = {
      {std::nullopt, std::nullopt, {gpu}, std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, {gpu, "/sys/module/nouveau"}, "1", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, {gpu, "/sys/module/virtio_gpu"}, "1", "1", std::nullopt},
      {std::nullopt, std::nullopt, {gpu, "/sys/module/nouveau", "/sys/module/virtio_gpu"}, "1", "1", std::nullopt},
      {"0", std::nullopt, {gpu, "/sys/module/virtio_gpu"}, "0", std::nullopt, std::nullopt},
      {"", std::nullopt, {gpu, "/sys/module/virtio_gpu"}, "", std::nullopt, std::nullopt},
      // No render node: software OpenGL only, so the page is drawn without compositing.
      {std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, "1"},
      {std::nullopt, std::nullopt, {"/sys/module/virtio_gpu"}, "1", "1", "1"},
      {std::nullopt, "0", {}, std::nullopt, std::nullopt, "0"},
      {"1", "", {}, "1", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    ScopedEnv env;
    env.set("WEBKIT_DISABLE_DMABUF_RENDERER", c.preset_dmabuf)
        .set("WEBKIT_DMABUF_RENDERER_FORCE_SHM", std::nullopt)
        .set("WEBKIT_DISABLE_COMPOSITING_MODE", c.preset_compositing);
    // The probe lambda replaces filesystem checks, so each case decides which paths exist.
    shell::apply_rendering_workaround([&](const std::filesystem::path& p) { return c.paths.contains(p.string()); });
    const auto read = [](const char* name) {
      const char* v = std::getenv(name);
      return v ? std::optional<std::string>(v) : std::nullopt;
    };
    EXPECT_EQ(read("WEBKIT_DISABLE_DMABUF_RENDERER"), c.disable);
    EXPECT_EQ(read("WEBKIT_DMABUF_RENDERER_FORCE_SHM"), c.force_shm);
    EXPECT_EQ(read("WEBKIT_DISABLE_COMPOSITING_MODE"), c.no_compositing);
  }
}

TEST(WindowDimension, ParsesOnlyPlainUnsigned32BitNumbers) {
  EXPECT_EQ(shell::parse_window_dimension("1024"), 1024u);
  EXPECT_EQ(shell::parse_window_dimension("+1024"), 1024u);
  EXPECT_EQ(shell::parse_window_dimension("4294967295"), 4294967295u);
  // A sign other than one leading plus, a unit suffix, spaces, 2^32, empty text and a hex prefix
  // are all rejected.
  for (const char* bad : {"-1", "1024px", " 1024", "1024 ", "4294967296", "", "+", "++1", "0x10"}) {
    EXPECT_EQ(shell::parse_window_dimension(bad), std::nullopt) << bad;
  }
}

}  // namespace
