/*
 * Stores the tag index, a map from file path to that file's size, modification time and read tags,
 * as one binary file closed by a checksum. TagIndexEncoder writes a header with placeholder
 * numbers and appends entries; close_entries patches the fingerprint, entries size and count, and
 * seal then appends the checksum, in that order. StoredIndex::open checks magic, checksum and
 * layout number and keeps the file's bytes. Entries are decoded only when tags() is called, and
 * kept_library returns the bytes between the entries and the checksum.
 */
#include "local_server/tag_index.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <string_view>

#include "common/files.hpp"
#include "common/log.hpp"
#include "local_server/binary_fields.hpp"
#include "local_server/kept_file.hpp"

namespace local_server {
namespace {

// Changing what the file holds means a new layout number: older files are then rebuilt.
// Layout: magic, layout, walk fingerprint, size of the entries' part, that part (entry count,
// entries), the kept library up to the checksum, checksum.
constexpr std::string_view magic = "JLTAGIDX";
// Any change to the entry format, the flags or the header needs a new value here, or old files
// would be misread.
constexpr std::uint32_t layout = 4;
// With an 8-byte magic and a 4-byte layout, the fingerprint sits at 12, the entries size at 20 and
// the entries part at 28; close_entries patches numbers in place at these offsets, so they hold
// only while numbers are written at their fixed width.
constexpr std::size_t fingerprint_at = magic.size() + sizeof layout;
constexpr std::size_t entries_size_at = fingerprint_at + sizeof(std::uint64_t);
constexpr std::size_t entries_at = entries_size_at + sizeof(std::uint64_t);
constexpr std::size_t checksum_size = sizeof(std::uint64_t);

// Which of an entry's optional fields follow it.
enum Flags : std::uint8_t {
  // Set for every entry whose tags were read; an entry with all flags clear has no tags at all.
  readable = 1 << 0,
  has_title = 1 << 1,
  has_artist = 1 << 2,
  has_album = 1 << 3,
  has_genre = 1 << 4,
  has_track = 1 << 5,
  has_year = 1 << 6,
  has_picture = 1 << 7,
};

std::uint8_t flags_of(const std::optional<TagValues>& tags) {
  if (!tags) return 0;
  std::uint8_t flags = readable;
  if (tags->title) flags |= has_title;
  if (tags->artist) flags |= has_artist;
  if (tags->album) flags |= has_album;
  if (tags->genre) flags |= has_genre;
  if (tags->track) flags |= has_track;
  if (tags->year) flags |= has_year;
  if (tags->has_picture) flags |= has_picture;
  return flags;
}

// Field order here is the order read_entry expects: each change must be made in both, together
// with a new layout number.
void write_entry(FieldWriter out, std::string_view path, const IndexedFile& file) {
  out.text(path);
  out.number(file.stamp.size);
  out.number(file.stamp.modified_ns);
  out.number(flags_of(file.tags));
  if (!file.tags) return;
  const TagValues& tags = *file.tags;
  // Only present texts are written; their flags let the reader know which ones follow.
  for (const auto* text : {&tags.title, &tags.artist, &tags.album, &tags.genre}) {
    if (*text) out.text(**text);
  }
  if (tags.track) out.number(*tags.track);
  if (tags.year) out.number(*tags.year);
  out.number(tags.duration);
  write_replay_gain(out, tags.replay_gain);
}

bool read_entry(FieldReader& in, std::string& path, IndexedFile& file) {
  std::uint8_t flags = 0;
  if (!in.text(path) || !in.number(file.stamp.size) || !in.number(file.stamp.modified_ns) ||
      !in.number(flags)) {
    return false;
  }
  // Without the readable bit, any other bit set marks the entry as corrupt.
  if ((flags & readable) == 0) return flags == 0;
  TagValues& tags = file.tags.emplace();
  tags.has_picture = (flags & has_picture) != 0;
  return in.optional_text(flags & has_title, tags.title) &&
         in.optional_text(flags & has_artist, tags.artist) &&
         in.optional_text(flags & has_album, tags.album) &&
         in.optional_text(flags & has_genre, tags.genre) &&
         in.optional_number(flags & has_track, tags.track) &&
         in.optional_number(flags & has_year, tags.year) && in.number(tags.duration) &&
         read_replay_gain(in, tags.replay_gain);
}

std::optional<TagIndex> decode_entries(std::string_view entries) {
  FieldReader in(entries);
  std::uint64_t count = 0;
  if (!in.number(count)) return std::nullopt;
  TagIndex index;
  // Each entry takes at least one byte, so capping at the part's size keeps a corrupted count from
  // reserving an enormous table.
  index.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, entries.size())));
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string path;
    IndexedFile file;
    if (!read_entry(in, path, file)) return std::nullopt;
    // A path that appears twice keeps its last entry.
    index.insert_or_assign(std::move(path), std::move(file));
  }
  // Bytes left over after count entries make the whole part invalid.
  if (!in.at_end()) return std::nullopt;
  return index;
}

}  // namespace

// Relative paths are resolved from the current working directory.
std::optional<FileStamp> stamp_of(const std::string& path) {
  return stamp_at(AT_FDCWD, path);
}

std::optional<FileStamp> stamp_at(int dir_fd, const std::string& name) {
  struct stat info {};
  // Flags 0 make fstatat follow symbolic links, so the stamp is that of the target.
  if (::fstatat(dir_fd, name.c_str(), &info, 0) != 0) return std::nullopt;
  // For 5 seconds and 20 nanoseconds, modified_ns is 5000000020.
  return FileStamp{.size = static_cast<std::uint64_t>(info.st_size),
                   .modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                                  info.st_mtim.tv_nsec};
}

std::optional<StoredIndex> StoredIndex::open(common::FileBytes file) {
  const std::string_view bytes = file.view();
  // Shorter than magic plus checksum, the file cannot even hold its checksum.
  if (bytes.size() < magic.size() + checksum_size || !bytes.starts_with(magic)) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - checksum_size);
  std::uint64_t checksum = 0;
  // The checksum is the last eight bytes, read in the machine's byte order, as seal writes them.
  std::memcpy(&checksum, bytes.data() + body.size(), checksum_size);
  if (checksum != kept_file_checksum(body)) return std::nullopt;

  FieldReader in(body.substr(magic.size()));
  std::uint32_t stored_layout = 0;
  StoredIndex index;
  std::uint64_t entries_size = 0;
  std::string_view entries;
  // in.bytes fails when entries_size runs past the end of the body.
  if (!in.number(stored_layout) || stored_layout != layout || !in.number(index.walk_fingerprint_) ||
      !in.number(entries_size) || !in.bytes(entries_size, entries)) {
    return std::nullopt;
  }
  // Only the size is kept; kept_library and tags find the part again from entries_at.
  index.entries_size_ = entries.size();
  index.bytes_ = std::move(file);
  return index;
}

std::string_view StoredIndex::kept_library() const {
  const std::string_view bytes = bytes_.view();
  // A default StoredIndex holds no bytes, and both accessors then give empty results.
  if (bytes.empty()) return {};
  const std::size_t begin = entries_at + entries_size_;
  // The kept library runs from the end of the entries part up to the checksum.
  return bytes.substr(begin, bytes.size() - checksum_size - begin);
}

// Each call decodes the entries again, so it should be called once per load.
TagIndex StoredIndex::tags() const {
  const std::string_view bytes = bytes_.view();
  if (bytes.empty()) return {};
  const std::string_view entries = bytes.substr(entries_at, entries_size_);
  std::optional<TagIndex> index = decode_entries(entries);
  // A file that passed the checksum but fails to decode yields an empty index, which makes every
  // file be read again.
  if (!index) {
    common::log_line("the library index's entries do not decode: ignored, every file is read again");
    return {};
  }
  return std::move(*index);
}

TagIndexEncoder::TagIndexEncoder() {
  bytes_.append(magic);
  FieldWriter out(bytes_);
  out.number(layout);
  // Placeholders are patched by close_entries once all entries are added.
  out.number(std::uint64_t{0});  // walk fingerprint
  out.number(std::uint64_t{0});  // size of the entries' part
  out.number(std::uint64_t{0});  // entry count
}

void TagIndexEncoder::add(std::string_view path, const IndexedFile& file) {
  write_entry(FieldWriter(bytes_), path, file);
  ++count_;
}

void TagIndexEncoder::close_entries(std::uint64_t walk_fingerprint) {
  // The size is measured from entries_at, so it includes the entry count.
  const std::uint64_t entries_size = bytes_.size() - entries_at;
  std::memcpy(bytes_.data() + fingerprint_at, &walk_fingerprint, sizeof walk_fingerprint);
  std::memcpy(bytes_.data() + entries_size_at, &entries_size, sizeof entries_size);
  std::memcpy(bytes_.data() + entries_at, &count_, sizeof count_);
}

// Must follow close_entries, since the checksum covers the patched header.
std::string TagIndexEncoder::seal() && {
  FieldWriter(bytes_).number(kept_file_checksum(bytes_));
  return std::move(bytes_);
}

std::string TagIndexEncoder::finish() && {
  // Finishes with a walk fingerprint of 0 and a callback that leaves the string unchanged.
  return std::move(*this).finish_with(0, [](std::string&) {});
}

std::string encode_tag_index(const TagIndex& index) {
  TagIndexEncoder encoder;
  for (const auto& [path, file] : index) encoder.add(path, file);
  return std::move(encoder).finish();
}

std::optional<TagIndex> decode_tag_index(std::string_view bytes) {
  // Returns nullopt only for a bad header, checksum or layout; entries that fail to decode give an
  // empty index instead.
  std::optional<StoredIndex> stored = StoredIndex::open(std::string(bytes));
  if (!stored) return std::nullopt;
  return stored->tags();
}

StoredIndex load_stored_index(const std::filesystem::path& file) {
  // The two strings name the file and the consequence in load_kept_file's messages.
  return load_kept_file<StoredIndex>(
      file, [](common::FileBytes bytes) { return StoredIndex::open(std::move(bytes)); },
      "library index", "every file is read again");
}

TagIndex load_tag_index(const std::filesystem::path& file) { return load_stored_index(file).tags(); }

std::expected<void, std::string> save_tag_index(const std::filesystem::path& file,
                                                const TagIndex& index) {
  // The index is fully encoded in memory before the atomic write.
  return common::write_file_atomically(file, encode_tag_index(index));
}

}  // namespace local_server
