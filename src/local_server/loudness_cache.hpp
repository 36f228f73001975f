// The loudness measured for each file, kept in the data folder across restarts so that a file is
// measured once. An entry is keyed by the file's path and trusted only while the file's size and
// modification time are those it was measured at. A file ffmpeg could not measure is kept too,
// without figures, so that it is not tried again until it changes.
//
// Stored as one JSON file, replaced atomically; a damaged or foreign file counts as empty.
#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "local_server/tag_index.hpp"

namespace local_server {

struct MeasuredGain {
  float gain = 0;  // dB toward -18 LUFS
  float peak = 0;  // linear true peak
  bool operator==(const MeasuredGain&) const = default;
};

struct MeasuredFile {
  FileStamp stamp;
  std::optional<MeasuredGain> measured;  // nothing: ffmpeg could not measure the file
};

using LoudnessCache = std::unordered_map<std::string, MeasuredFile>;

LoudnessCache load_loudness_cache(const std::filesystem::path& file);
std::expected<void, std::string> save_loudness_cache(const std::filesystem::path& file,
                                                     const LoudnessCache& cache);

}  // namespace local_server
