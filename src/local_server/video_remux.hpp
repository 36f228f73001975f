// Audio-safe copies of music videos: a video whose first audio stream the web view cannot play
// is remuxed with its video stream copied and its audio as AAC, into the video cache directory.
#pragma once
#include <filesystem>
#include <string>
#include <unordered_set>

namespace local_server {

struct VideoPrograms {
  std::string probe;    // ffprobe
  std::string encoder;  // ffmpeg
};

// True when target holds an audio-safe copy of video to serve instead of it: reused when newer
// than video, else made now. False when video can be served as it is, or when the probe or the
// encoder cannot run, fails or runs out of time.
bool prepare_audio_safe_copy(const VideoPrograms& programs, const std::filesystem::path& video,
                             const std::filesystem::path& target);

// Deletes the entries of cache_dir (not recursively) whose stem is 16 hexadecimal digits and not
// in kept (copies of videos that are gone or no longer need one), and the partial copies an
// interrupted encoder left ("<16 hex digits>.partial.mp4"). Errors are ignored.
void clean_video_cache(const std::filesystem::path& cache_dir,
                       const std::unordered_set<std::string>& kept);

}  // namespace local_server
