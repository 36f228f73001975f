/*
 * Decides per video whether its first audio stream must be re-encoded, and makes the copy.
 * prepare_audio_safe_copy asks the probe program for the codec. It reuses a target newer than the
 * video; otherwise the encoder writes to a partial file that is renamed onto the target only after
 * success. clean_video_cache later deletes 16-hex-digit entries not in kept, and every partial
 * one.
 */
#include "local_server/video_remux.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/child_process.hpp"
#include "common/text.hpp"

namespace local_server {
namespace {

namespace fs = std::filesystem;

constexpr auto probe_time_limit = std::chrono::seconds(10);
constexpr auto remux_time_limit = std::chrono::seconds(180);
// Any other codec name from the probe triggers a remux.
constexpr std::array<std::string_view, 4> playable_audio_codecs = {"aac", "opus", "vorbis", "flac"};

bool exists_as_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Modification time of path; the epoch when it cannot be read.
timespec modification_time(const fs::path& path) {
  struct stat info {};
  // A failed stat gives a zeroed timespec, the epoch, so an unreadable target is never later than
  // its video and is remade.
  if (::stat(path.c_str(), &info) != 0) return {};
  return info.st_mtim;
}

bool is_later(const timespec& a, const timespec& b) {
  // Nanoseconds decide only when seconds tie; equal times are not later, so a copy stamped the
  // same instant as its video is remade.
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool needs_audio_remux(const VideoPrograms& programs, const fs::path& video) {
  const auto probe = common::run_child(
      {programs.probe, "-v", "error", "-select_streams", "a:0", "-show_entries",
       "stream=codec_name", "-of", "default=noprint_wrappers=1:nokey=1", video.native()},
      probe_time_limit);
  // A probe that cannot run, fails or times out leaves the video served as it is, and so does
  // empty output, as from a file without an audio stream.
  if (!probe || probe->exit_status != 0) return false;
  const std::string_view codec = common::trim(probe->output);
  if (codec.empty()) return false;
  return std::ranges::find(playable_audio_codecs, codec) == playable_audio_codecs.end();
}

constexpr std::string_view partial_suffix = ".partial";

// Where the encoder writes before its output is complete: "<id>.partial.mp4" beside the target.
fs::path partial_path(const fs::path& target) {
  fs::path partial = target;
  // Example: target "0123456789abcdef.mp4" gives "0123456789abcdef.partial.mp4" in the same
  // directory.
  partial.replace_filename(target.stem().native() + std::string(partial_suffix) + target.extension().native());
  return partial;
}

// The copy is written under a temporary name and renamed only once the encoder succeeded, so an
// encoder cut off by a crash, a time-out or a power cut never leaves a truncated copy to reuse.
bool remux(const VideoPrograms& programs, const fs::path& video, const fs::path& target) {
  std::error_code error;
  // A failure here is not checked; the encoder then fails to write and the call returns false.
  fs::create_directories(target.parent_path(), error);
  const fs::path partial = partial_path(target);
  const auto encoder = common::run_child(
      {programs.encoder, "-y", "-loglevel", "error", "-i", video.native(), "-c:v", "copy", "-c:a",
       "aac", "-b:a", "256k", "-movflags", "+faststart", "-f", "mp4", partial.native()},
      remux_time_limit);
  // A zero exit status alone is not enough; the partial file must also exist as a regular file.
  if (encoder && encoder->exit_status == 0 && exists_as_file(partial)) {
    fs::rename(partial, target, error);
    if (!error) return true;
  }
  // Reached on encoder failure and on a failed rename alike; a failed removal is ignored.
  fs::remove(partial, error);
  return false;
}

bool is_cache_name(std::string stem) {
  // Strips one ".partial", so both "<16 hex>" and "<16 hex>.partial" pass; any other name in the
  // directory is left alone.
  if (stem.ends_with(partial_suffix)) stem.resize(stem.size() - partial_suffix.size());
  return stem.size() == 16 &&
         std::ranges::all_of(stem, [](unsigned char c) { return std::isxdigit(c) != 0; });
}

}  // namespace

bool prepare_audio_safe_copy(const VideoPrograms& programs, const fs::path& video,
                             const fs::path& target) {
  if (!needs_audio_remux(programs, video)) return false;
  // Reused only when strictly newer than the video; an edited video gets a new copy.
  if (exists_as_file(target) && is_later(modification_time(target), modification_time(video))) {
    return true;
  }
  return remux(programs, video, target);
}

void clean_video_cache(const fs::path& cache_dir, const std::unordered_set<std::string>& kept) {
  std::vector<fs::path> stale;
  std::error_code error;
  // Iteration stops at the first error, leaving the remaining entries for a later clean.
  for (fs::directory_iterator entry(cache_dir, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string stem = entry->path().stem().native();
    const bool partial = stem.ends_with(partial_suffix);
    // Paths are collected first and removed after the loop, so the directory is not changed while
    // it is being iterated.
    if (is_cache_name(stem) && (partial || !kept.contains(stem))) stale.push_back(entry->path());
  }
  for (const fs::path& path : stale) fs::remove(path, error);
}

}  // namespace local_server
