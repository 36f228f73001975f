// Malformed audio files through the scan's tag reader: the first byte picks the format (by the
// file name's extension, as the scan does), the rest is the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "local_server/tag_reader.hpp"

namespace {

const std::filesystem::path& work_dir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path made = std::filesystem::temp_directory_path() / ("jl-fuzz-tags-" + std::to_string(::getpid()));
    std::filesystem::create_directories(made);
    return made;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr const char* extensions[] = {"mp3", "flac", "ogg", "opus", "m4a", "wav", "aiff", "wma"};
  if (size == 0) return 0;
  const std::filesystem::path file = work_dir() / (std::string("input.") + extensions[data[0] % std::size(extensions)]);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  (void)local_server::read_tags(file);
  return 0;
}
