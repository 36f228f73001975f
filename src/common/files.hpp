// Small file helpers: whole-file reads and crash-safe replacement of state files.
#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Replaces path with contents so that a reader (even after a power cut) sees the old or the new
// file, never a part of one: writes a temporary file in the same directory, flushes it to disk,
// renames it over path and flushes the directory. Creates missing parent directories.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view contents);

}  // namespace common
