/*
 * Runs ffmpeg with the ebur128 filter, decoding only the audio to a null output, and reads the
 * integrated loudness and true peak from the last summary block of the captured log. Silent or
 * unparsable results are failures. gain_of and peak_of turn the figures into the stored track gain
 * and linear peak.
 */
#include "local_server/loudness_measure.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>

#include "common/child_process.hpp"
#include "common/text.hpp"

namespace local_server {
namespace {

// A file a few hours long decodes in well under this on a slow machine.
constexpr auto measure_timeout = std::chrono::minutes(15);
constexpr double silence_gate_lufs = -70.0;

// The number after `label` that follows `heading` in text.
std::optional<double> figure_after(std::string_view text, std::string_view heading,
                                   std::string_view label) {
  // Example: after "Integrated loudness:", the text "I:   -14.2 LUFS" is trimmed and from_chars
  // stops at the space, giving -14.2.
  const std::size_t section = text.find(heading);
  if (section == std::string_view::npos) return std::nullopt;
  const std::size_t at = text.find(label, section + heading.size());
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = common::trim(text.substr(at + label.size()));
  double value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error != std::errc() || end == rest.data() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Loudness> parse_ebur128_summary(std::string_view log) {
  // rfind picks the final summary, which comes after the per-frame lines of framelog=verbose.
  const std::size_t summary = log.rfind("Summary:");
  if (summary == std::string_view::npos) return std::nullopt;
  log.remove_prefix(summary);
  const std::optional<double> integrated = figure_after(log, "Integrated loudness:", "I:");
  const std::optional<double> peak = figure_after(log, "True peak:", "Peak:");
  // Exactly -70 counts as silence and is refused too.
  if (!integrated || !peak || *integrated <= silence_gate_lufs) return std::nullopt;
  return Loudness{.integrated_lufs = *integrated, .true_peak_dbfs = *peak};
}

std::expected<Loudness, std::string> measure_loudness(const std::string& ffmpeg,
                                                      const std::filesystem::path& file,
                                                      std::stop_token stop) {
  // The log is captured through capture_error, and the stop token lets a stop request end ffmpeg
  // before the timeout.
  const auto run = common::run_child(
      {ffmpeg, "-nostdin", "-hide_banner", "-nostats", "-loglevel", "info", "-threads", "1",
       "-i", "file:" + file.native(), "-vn", "-sn", "-dn", "-filter_complex",
       "ebur128=peak=true:framelog=verbose", "-f", "null", "-"},
      measure_timeout, {.capture_error = true, .stop = std::move(stop)});
  if (!run) return std::unexpected(run.error());
  // A nonzero exit fails even when a summary was printed.
  if (run->exit_status != 0) {
    return std::unexpected("ffmpeg exited with status " + std::to_string(run->exit_status));
  }
  const std::optional<Loudness> loudness = parse_ebur128_summary(run->output);
  if (!loudness) return std::unexpected("no loudness in ffmpeg's summary");
  return *loudness;
}

float gain_of(const Loudness& loudness) {
  // Rounded to hundredths; example: -23.456 LUFS gives -18 + 23.456 = 5.456, which becomes 545.6,
  // then 546, then 5.46 dB.
  return static_cast<float>(std::round((loudness_target_lufs - loudness.integrated_lufs) * 100) / 100);
}

float peak_of(const Loudness& loudness) {
  // dBFS to linear amplitude; example: -1 dBFS gives 10^(-0.05), about 0.891.
  return static_cast<float>(std::pow(10.0, loudness.true_peak_dbfs / 20));
}

}  // namespace local_server
