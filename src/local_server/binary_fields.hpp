// Little-endian fields of the files the library keeps in its data folder: numbers as their bytes,
// texts with their length before them.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "local_server/replay_gain.hpp"

namespace local_server {

static_assert(std::endian::native == std::endian::little, "kept files are stored little-endian");

// Appends fields to bytes, or only counts their size (to reserve it before writing them).
class FieldWriter {
 public:
  explicit FieldWriter(std::string& bytes) : bytes_(&bytes) {}
  FieldWriter() = default;  // counts only

  template <typename Number>
  void number(Number value) {
    append(std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
  }
  void text(std::string_view value) {
    number(static_cast<std::uint32_t>(value.size()));
    append(value);
  }
  std::size_t written() const { return written_; }

 private:
  void append(std::string_view value) {
    if (bytes_ != nullptr) bytes_->append(value);
    written_ += value.size();
  }

  std::string* bytes_ = nullptr;
  std::size_t written_ = 0;
};

// Reads fields in order; any read past the end makes the whole decoding fail.
class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}

  template <typename Number>
  bool number(Number& value) {
    if (bytes_.size() < sizeof value) return false;
    std::memcpy(&value, bytes_.data(), sizeof value);
    bytes_.remove_prefix(sizeof value);
    return true;
  }
  bool text(std::string_view& value) {
    std::uint32_t size = 0;
    if (!number(size) || bytes_.size() < size) return false;
    value = bytes_.substr(0, size);
    bytes_.remove_prefix(size);
    return true;
  }
  bool text(std::string& value) {
    std::string_view view;
    if (!text(view)) return false;
    value.assign(view);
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
  // The next size bytes, skipped.
  bool bytes(std::uint64_t size, std::string_view& value) {
    if (bytes_.size() < size) return false;
    value = bytes_.substr(0, size);
    bytes_.remove_prefix(size);
    return true;
  }
  bool at_end() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

// A replay gain as a byte saying which of its four values follow, then those values.
void write_replay_gain(FieldWriter& out, const ReplayGain& gain);
bool read_replay_gain(FieldReader& in, ReplayGain& gain);

// FNV-1a over the bytes taken eight at a time (the tail one by one): a checksum of whole kept
// files, eight times faster than the byte-wise hash of ids. Every step is a bijection of the
// running value, so any one changed word changes the result.
std::uint64_t kept_file_checksum(std::string_view bytes);

}  // namespace local_server
