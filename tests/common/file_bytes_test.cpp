/*
 * Checks FileBytes::of on empty, small and multi-megabyte files, on a /proc file, and on missing
 * paths and directories. It also checks that bytes already handed out survive a replacement of the
 * file and a move.
 */
#include "common/file_bytes.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "common/files.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(FileBytes, GivesTheWholeFileMappedOrRead) {
  test_support::TempDir dir;
  // Sizes of 0, 5 and just over 5 MiB bytes; the varied pattern makes a misplaced block fail the
  // comparison.
  std::string large(5 * 1024 * 1024 + 3, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 253);
  for (const std::string& text : {std::string(), std::string("small"), large}) {
    ASSERT_TRUE(common::write_file_atomically(dir.path() / "f", text).has_value());
    std::optional<common::FileBytes> bytes = common::FileBytes::of(dir.path() / "f");
    ASSERT_TRUE(bytes.has_value()) << text.size() << " bytes";
    // A later replacement of the file leaves the bytes already given as they were.
    ASSERT_TRUE(common::write_file_atomically(dir.path() / "f", "replaced").has_value());
    EXPECT_EQ(bytes->view(), text) << text.size() << " bytes";
    // Moved, they stay valid; the moved-from owner gives nothing.
    common::FileBytes moved = std::move(*bytes);
    EXPECT_EQ(moved.view(), text);
    // The moved-from optional still holds a FileBytes, now empty.
    EXPECT_TRUE(bytes->view().empty());
  }
  const std::optional<common::FileBytes> status = common::FileBytes::of("/proc/self/status");
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(status->view().find("VmRSS"), std::string_view::npos);
  EXPECT_FALSE(common::FileBytes::of(dir.path() / "missing").has_value());
  EXPECT_FALSE(common::FileBytes::of(dir.path()).has_value());  // a directory
}

}  // namespace
