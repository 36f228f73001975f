// Small file helpers: whole-file reads and crash-safe replacement of state files.
#pragma once
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// The whole file when it is a regular file reached without a symbolic link in its last step and
// holds at most max_bytes; nothing otherwise (also for a FIFO, which is never waited on).
std::optional<std::string> read_plain_file(const std::filesystem::path& path, std::size_t max_bytes);

// Replaces path with contents so that a reader (even after a power cut) sees the old or the new
// file, never a part of one: writes a temporary file in the same directory, flushes it to disk,
// renames it over path and flushes the directory. Creates missing parent directories.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view contents);

}  // namespace common
