// The scan's file stream reads exactly what TagLib's own stream reads, whatever the order of
// seeks and reads.
#include <gtest/gtest.h>
#include <taglib/tfilestream.h>

#include <fstream>
#include <random>
#include <string>

#include "local_server/read_only_file_stream.hpp"
#include "local_server/tag_reader.hpp"
#include "support/temp_dir.hpp"

namespace {

using local_server::ReadOnlyFileStream;
using Position = TagLib::IOStream::Position;

void write_bytes(const std::filesystem::path& path, std::size_t size, std::mt19937& random) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ReadOnlyFileStream, ReadsWhatTagLibsStreamReadsAfterAnySeek) {
  const test_support::TempDir dir;
  std::mt19937 random(7);
  constexpr long window = ReadOnlyFileStream::window_size;
  // Smaller than a window, a window exactly, and several windows.
  for (const long size : {0L, 300L, window, 3 * window + 17}) {
    const auto path = dir.path() / ("file-" + std::to_string(size));
    write_bytes(path, static_cast<std::size_t>(size), random);
    TagLib::FileStream expected(path.c_str(), true);
    ReadOnlyFileStream stream(path);
    ASSERT_TRUE(stream.isOpen());
    EXPECT_EQ(stream.length(), expected.length());
    std::uniform_int_distribution<long> offset(-size - 100, size + 100);
    std::uniform_int_distribution<int> from(0, 2);
    // Lengths around the window, small ones as tag parsers read, and absurd ones.
    const unsigned long lengths[] = {0, 1, 10, 128, 4096, window - 1, window, window + 1,
                                     2UL * window, 0x7fffffffUL};
    std::uniform_int_distribution<std::size_t> length(0, std::size(lengths) - 1);
    for (int step = 0; step < 2000; ++step) {
      if (random() % 2 == 0) {
        const long to = offset(random);
        const auto whence = static_cast<Position>(from(random));
        expected.seek(to, whence);
        stream.seek(to, whence);
      } else {
        const unsigned long count = lengths[length(random)];
        ASSERT_EQ(stream.readBlock(count), expected.readBlock(count))
            << "size " << size << ", step " << step << ", read " << count;
      }
      ASSERT_EQ(stream.tell(), expected.tell()) << "size " << size << ", step " << step;
    }
  }
}

TEST(ReadOnlyFileStream, AFileThatCannotBeOpenedReadsAsNothing) {
  const test_support::TempDir dir;
  ReadOnlyFileStream stream(dir.path() / "missing.mp3");
  EXPECT_FALSE(stream.isOpen());
  EXPECT_EQ(stream.readBlock(100), TagLib::ByteVector());
  EXPECT_EQ(stream.length(), 0);
  EXPECT_FALSE(local_server::read_tags(dir.path() / "missing.mp3"));
}

}  // namespace
