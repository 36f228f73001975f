// Reads the tags of many audio files on several threads, taking the tags of files
// the previous index already knows at the same stamp. The results come in the order of the
// request whatever the number of threads, so a scan is the same on one core or many.
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "local_server/tag_index.hpp"

namespace local_server {

struct FileToRead {
  std::string path;  // text, not a std::filesystem::path, whose parts weigh ~1 kB
  std::string index_key;  // its key in the tag index
  FileStamp stamp;        // as the walk found it
};

struct ReadFiles {
  std::vector<std::optional<IndexedFile>> files;  // nothing: reading it failed
  std::size_t tags_read = 0;                      // files whose tags were read, not reused
};

// threads == 0: one per core. The entries of known that are used are moved out of it; files
// must have distinct index keys (a walk that follows no link gives each file one).
ReadFiles read_files(const std::vector<FileToRead>& files, TagIndex& known, unsigned threads);

}  // namespace local_server
