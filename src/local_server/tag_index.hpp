// What the scan read from each audio file, kept in the data folder across restarts so that a
// rescan reads the tags of new and changed files only. An entry is keyed by the file's path
// below the scanned folder and is trusted only while the file's size and modification time are
// those it was read at.
//
// The index is one binary file replaced atomically (see common::write_file_atomically): a reader
// sees the old or the new index, never a part of one. It starts with a magic text and a layout
// number and ends with an FNV-1a checksum of everything before it, so a damaged, truncated or
// foreign file is recognised and ignored.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "local_server/tag_reader.hpp"

namespace local_server {

// The identity of one version of a file's contents.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // modification time, nanoseconds since the epoch

  bool operator==(const FileStamp&) const = default;
};

// Size and modification time of the file path points to, or nothing when it cannot be read.
// Takes text: a std::filesystem::path would be split into its parts for every file of a rescan.
std::optional<FileStamp> stamp_of(const std::string& path);

struct IndexedFile {
  FileStamp stamp;
  std::optional<TagValues> tags;  // nothing: the file could not be read as audio
};

// Entries by path relative to the scanned folder.
using TagIndex = std::unordered_map<std::string, IndexedFile>;

// The index stored at file: empty when there is none; empty with one log line when it is
// damaged or of another layout.
TagIndex load_tag_index(const std::filesystem::path& file);

// Writes an index entry by entry, for callers that hold its entries in another form.
class TagIndexEncoder {
 public:
  explicit TagIndexEncoder(std::uint64_t entry_count);
  void add(std::string_view path, const IndexedFile& file);  // exactly entry_count times
  std::string finish() &&;

 private:
  std::string bytes_;
};

std::string encode_tag_index(const TagIndex& index);
std::optional<TagIndex> decode_tag_index(std::string_view bytes);

std::expected<void, std::string> save_tag_index(const std::filesystem::path& file,
                                                const TagIndex& index);

}  // namespace local_server
