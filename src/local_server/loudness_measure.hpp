// Measures a file's integrated loudness and true peak with ffmpeg's EBU R128 filter, and turns
// the result into a track gain toward the -18 LUFS reference.
#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace local_server {

constexpr double loudness_target_lufs = -18.0;

struct Loudness {
  double integrated_lufs = 0;
  double true_peak_dbfs = 0;
};

// The loudness ffmpeg's summary reports, or nothing when it holds no finite, audible figures
// (silence sits at the -70 LUFS gate).
std::optional<Loudness> parse_ebur128_summary(std::string_view log);

// Runs ffmpeg (an argument vector; the path is passed as a file: address, so no name can be
// taken for an option or another protocol). A stop request kills it.
std::expected<Loudness, std::string> measure_loudness(const std::string& ffmpeg,
                                                      const std::filesystem::path& file,
                                                      std::stop_token stop);

// The track gain in dB and the linear peak of a measurement.
float gain_of(const Loudness& loudness);
float peak_of(const Loudness& loudness);

}  // namespace local_server
