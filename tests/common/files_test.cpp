/*
 * Checks write_file_atomically and read_file. A write creates missing parent directories and
 * leaves only the target behind. A target that is a directory fails with "cannot replace" and
 * leaves nothing else. read_file returns every byte, /proc files included, and nothing for missing
 * paths and directories.
 */
#include "common/files.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace {

TEST(WriteFileAtomically, ReplacesTheFileAndLeavesNoTemporaryFiles) {
  test_support::TempDir dir;
  // The nested directory does not exist yet, so the first write has to create it.
  const auto path = dir.path() / "nested" / "state.json";
  ASSERT_TRUE(common::write_file_atomically(path, "first").has_value());
  ASSERT_TRUE(common::write_file_atomically(path, "second").has_value());
  EXPECT_EQ(common::read_file(path), "second");
  // Exactly one entry in the parent means no temporary file remains after two replacements.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST(WriteFileAtomically, ReportsAnUnwritableTargetAndKeepsNothingBehind) {
  test_support::TempDir dir;
  std::filesystem::create_directory(dir.path() / "taken");
  const auto result = common::write_file_atomically(dir.path() / "taken", "x");
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().find("cannot replace"), std::string::npos) << result.error();
  // Only the directory made above remains, so the failed write left no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_EQ(common::read_file(dir.path() / "missing"), std::nullopt);
}

TEST(ReadFile, GivesEveryByteWhateverTheFileSaysOfItsSize) {
  test_support::TempDir dir;
  std::string large(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 % 251);
  for (const std::string& bytes : {std::string(), std::string("x"), large}) {
    ASSERT_TRUE(common::write_file_atomically(dir.path() / "f", bytes).has_value());
    EXPECT_EQ(common::read_file(dir.path() / "f"), bytes) << bytes.size() << " bytes";
  }
  // A file of /proc says it has no size and still has text.
  const std::optional<std::string> status = common::read_file("/proc/self/status");
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(status->find("VmRSS"), std::string::npos);
  EXPECT_EQ(common::read_file(dir.path()), std::nullopt);  // a directory
}

}  // namespace
