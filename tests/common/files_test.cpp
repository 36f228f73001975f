#include "common/files.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace {

TEST(WriteFileAtomically, ReplacesTheFileAndLeavesNoTemporaryFiles) {
  test_support::TempDir dir;
  const auto path = dir.path() / "nested" / "state.json";
  ASSERT_TRUE(common::write_file_atomically(path, "first").has_value());
  ASSERT_TRUE(common::write_file_atomically(path, "second").has_value());
  EXPECT_EQ(common::read_file(path), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST(WriteFileAtomically, ReportsAnUnwritableTargetAndKeepsNothingBehind) {
  test_support::TempDir dir;
  std::filesystem::create_directory(dir.path() / "taken");
  const auto result = common::write_file_atomically(dir.path() / "taken", "x");
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().find("cannot replace"), std::string::npos) << result.error();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_EQ(common::read_file(dir.path() / "missing"), std::nullopt);
}

}  // namespace
