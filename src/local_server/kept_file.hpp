// Loading a file the server keeps in its data folder to save work (the library index, the
// loudness cache): a missing file is an empty start, and so is a file that cannot be read or
// decoded, which is reported in one log line and then replaced by the next save.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/file_bytes.hpp"
#include "common/log.hpp"

namespace local_server {

// decode(bytes), given the file's common::FileBytes, gives an optional Value; what names the file in the log line ("library index"),
// consequence says what the loss means ("every file is read again").
template <typename Value, typename Decode>
Value load_kept_file(const std::filesystem::path& file, Decode decode, std::string_view what,
                     std::string_view consequence) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return {};
  std::optional<common::FileBytes> bytes = common::FileBytes::of(file);
  std::optional<Value> value = bytes ? decode(std::move(*bytes)) : std::nullopt;
  if (!value) {
    common::log_line(std::string(what) + " " + file.string() + " is damaged or of another layout: ignored, " +
                     std::string(consequence));
    return {};
  }
  return std::move(*value);
}

}  // namespace local_server
