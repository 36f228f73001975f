// What the scan read from each audio file, kept in the data folder across restarts so that a
// rescan reads the tags of new and changed files only. An entry is keyed by the file's path
// below the scanned folder and is trusted only while the file's size and modification time are
// those it was read at.
//
// The index is one binary file replaced atomically (see common::write_file_atomically): a reader
// sees the old or the new index, never a part of one. It starts with a magic text and a layout
// number and ends with a checksum of everything before it (kept_file_checksum), so a damaged,
// truncated or foreign file is recognised and ignored.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/file_bytes.hpp"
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
// The same of the file name in the open directory dir_fd.
std::optional<FileStamp> stamp_at(int dir_fd, const std::string& name);

struct IndexedFile {
  FileStamp stamp;
  std::optional<TagValues> tags;  // nothing: the file could not be read as audio
};

// Entries by path relative to the scanned folder.
using TagIndex = std::unordered_map<std::string, IndexedFile>;

// The index file checked whole but not yet decoded: its tag entries, and the library the scan
// made from them when the walk that found the files can tell whether they are still the same.
class StoredIndex {
 public:
  StoredIndex() = default;
  // The file's bytes, when their magic, layout and checksum hold.
  static std::optional<StoredIndex> open(common::FileBytes bytes);
  static std::optional<StoredIndex> open(std::string bytes) { return open(common::FileBytes(std::move(bytes))); }

  // What the walk saw when the library was kept; 0 when none was kept.
  std::uint64_t walk_fingerprint() const { return walk_fingerprint_; }
  std::string_view kept_library() const;  // encoded (see kept_library.hpp)
  // The entries decoded: empty, with one log line, should they not decode.
  TagIndex tags() const;

 private:
  common::FileBytes bytes_;
  std::uint64_t walk_fingerprint_ = 0;
  std::size_t entries_size_ = 0;  // the entry count and the entries; the kept library follows
};

// The index stored at file: empty when there is none; empty with one log line when it is
// damaged or of another layout.
StoredIndex load_stored_index(const std::filesystem::path& file);
TagIndex load_tag_index(const std::filesystem::path& file);

// Writes an index entry by entry, for callers that hold its entries in another form.
class TagIndexEncoder {
 public:
  TagIndexEncoder();
  void add(std::string_view path, const IndexedFile& file);
  // The file: the entries added, and no library kept.
  std::string finish() &&;
  // The file: the entries added, then the library made from them (appended by
  // append_library(bytes) straight after the entries, so that it is never held in a buffer of its
  // own) with the fingerprint of its walk.
  template <typename AppendLibrary>
  std::string finish_with(std::uint64_t walk_fingerprint, AppendLibrary append_library) && {
    close_entries(walk_fingerprint);
    append_library(bytes_);
    return std::move(*this).seal();
  }

 private:
  void close_entries(std::uint64_t walk_fingerprint);
  std::string seal() &&;

  std::uint64_t count_ = 0;
  std::string bytes_;
};

std::string encode_tag_index(const TagIndex& index);
std::optional<TagIndex> decode_tag_index(std::string_view bytes);

std::expected<void, std::string> save_tag_index(const std::filesystem::path& file,
                                                const TagIndex& index);

}  // namespace local_server
