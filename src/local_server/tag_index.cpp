#include "local_server/tag_index.hpp"

#include <sys/stat.h>

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "common/files.hpp"
#include "common/stable_id.hpp"
#include "local_server/kept_file.hpp"

namespace local_server {
namespace {

static_assert(std::endian::native == std::endian::little, "the index is stored little-endian");

// Changing what an entry holds means a new layout number: older files are then rebuilt.
constexpr std::string_view magic = "JLTAGIDX";
constexpr std::uint32_t layout = 2;

// Which of an entry's optional fields follow it.
enum Flags : std::uint8_t {
  readable = 1 << 0,
  has_title = 1 << 1,
  has_artist = 1 << 2,
  has_album = 1 << 3,
  has_genre = 1 << 4,
  has_track = 1 << 5,
  has_year = 1 << 6,
  has_picture = 1 << 7,
};

// The loudness fields of a readable entry, one bit each in a byte that follows its duration.
constexpr std::array<std::optional<float> ReplayGain::*, 4> gain_fields = {
    &ReplayGain::track_gain, &ReplayGain::album_gain, &ReplayGain::track_peak,
    &ReplayGain::album_peak};

// Appends fields to bytes.
class Writer {
 public:
  explicit Writer(std::string& bytes) : bytes_(bytes) {}

  template <typename Number>
  void number(Number value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void text(std::string_view value) {
    number(static_cast<std::uint32_t>(value.size()));
    bytes_.append(value);
  }

 private:
  std::string& bytes_;
};

// Reads fields in order; any read past the end makes the whole decoding fail.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  template <typename Number>
  bool number(Number& value) {
    if (bytes_.size() < sizeof value) return false;
    std::memcpy(&value, bytes_.data(), sizeof value);
    bytes_.remove_prefix(sizeof value);
    return true;
  }
  bool text(std::string& value) {
    std::uint32_t size = 0;
    if (!number(size) || bytes_.size() < size) return false;
    value.assign(bytes_.data(), size);
    bytes_.remove_prefix(size);
    return true;
  }
  bool optional_text(bool present, std::optional<std::string>& value) {
    if (!present) return true;
    return text(value.emplace());
  }
  template <typename Number>
  bool optional_number(bool present, std::optional<Number>& value) {
    if (!present) return true;
    return number(value.emplace());
  }
  bool at_end() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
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

void write_entry(Writer out, std::string_view path, const IndexedFile& file) {
  out.text(path);
  out.number(file.stamp.size);
  out.number(file.stamp.modified_ns);
  out.number(flags_of(file.tags));
  if (!file.tags) return;
  const TagValues& tags = *file.tags;
  for (const auto* text : {&tags.title, &tags.artist, &tags.album, &tags.genre}) {
    if (*text) out.text(**text);
  }
  if (tags.track) out.number(*tags.track);
  if (tags.year) out.number(*tags.year);
  out.number(tags.duration);
  std::uint8_t gains = 0;
  for (std::size_t i = 0; i < gain_fields.size(); ++i) {
    if (tags.replay_gain.*gain_fields[i]) gains |= 1 << i;
  }
  out.number(gains);
  for (const auto field : gain_fields) {
    if (const std::optional<float>& value = tags.replay_gain.*field) out.number(*value);
  }
}

bool read_gains(Reader& in, ReplayGain& gain) {
  std::uint8_t gains = 0;
  if (!in.number(gains)) return false;
  for (std::size_t i = 0; i < gain_fields.size(); ++i) {
    if (!in.optional_number((gains & (1 << i)) != 0, gain.*gain_fields[i])) return false;
  }
  return true;
}

bool read_entry(Reader& in, std::string& path, IndexedFile& file) {
  std::uint8_t flags = 0;
  if (!in.text(path) || !in.number(file.stamp.size) || !in.number(file.stamp.modified_ns) ||
      !in.number(flags)) {
    return false;
  }
  if ((flags & readable) == 0) return flags == 0;
  TagValues& tags = file.tags.emplace();
  tags.has_picture = (flags & has_picture) != 0;
  return in.optional_text(flags & has_title, tags.title) &&
         in.optional_text(flags & has_artist, tags.artist) &&
         in.optional_text(flags & has_album, tags.album) &&
         in.optional_text(flags & has_genre, tags.genre) &&
         in.optional_number(flags & has_track, tags.track) &&
         in.optional_number(flags & has_year, tags.year) && in.number(tags.duration) &&
         read_gains(in, tags.replay_gain);
}

}  // namespace

std::optional<FileStamp> stamp_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{.size = static_cast<std::uint64_t>(info.st_size),
                   .modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                                  info.st_mtim.tv_nsec};
}

TagIndexEncoder::TagIndexEncoder(std::uint64_t entry_count) {
  bytes_.append(magic);
  Writer(bytes_).number(layout);
  Writer(bytes_).number(entry_count);
}

void TagIndexEncoder::add(std::string_view path, const IndexedFile& file) {
  write_entry(Writer(bytes_), path, file);
}

std::string TagIndexEncoder::finish() && {
  Writer(bytes_).number(common::fnv1a_update(common::fnv1a_offset_basis, bytes_));
  return std::move(bytes_);
}

std::string encode_tag_index(const TagIndex& index) {
  TagIndexEncoder encoder(index.size());
  for (const auto& [path, file] : index) encoder.add(path, file);
  return std::move(encoder).finish();
}

std::optional<TagIndex> decode_tag_index(std::string_view bytes) {
  constexpr std::size_t checksum_size = sizeof(std::uint64_t);
  if (bytes.size() < magic.size() + checksum_size || !bytes.starts_with(magic)) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - checksum_size);
  std::uint64_t checksum = 0;
  std::memcpy(&checksum, bytes.data() + body.size(), checksum_size);
  if (checksum != common::fnv1a_update(common::fnv1a_offset_basis, body)) return std::nullopt;

  Reader in(body.substr(magic.size()));
  std::uint32_t stored_layout = 0;
  std::uint64_t count = 0;
  if (!in.number(stored_layout) || stored_layout != layout || !in.number(count)) return std::nullopt;
  TagIndex index;
  index.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, body.size())));
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string path;
    IndexedFile file;
    if (!read_entry(in, path, file)) return std::nullopt;
    index.insert_or_assign(std::move(path), std::move(file));
  }
  if (!in.at_end()) return std::nullopt;
  return index;
}

TagIndex load_tag_index(const std::filesystem::path& file) {
  return load_kept_file<TagIndex>(file, decode_tag_index, "library index", "every file is read again");
}

std::expected<void, std::string> save_tag_index(const std::filesystem::path& file,
                                                const TagIndex& index) {
  return common::write_file_atomically(file, encode_tag_index(index));
}

}  // namespace local_server
