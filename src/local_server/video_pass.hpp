// Turns the video files found by the walk into library videos: pairs each with the song of the
// same name in its directory or names it after its file, and serves an audio-safe copy where
// the web view could not play its sound.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "local_server/library.hpp"
#include "local_server/served_paths.hpp"
#include "local_server/video_remux.hpp"

namespace local_server {

struct FoundVideo {
  std::filesystem::path walk_path;
  std::filesystem::path canonical_path;
};

struct VideoSettings {
  VideoPrograms programs;
  std::optional<std::filesystem::path> cache_dir;  // no remuxes without one
};

using SongsByStem = std::unordered_map<std::string, const LocalSong*>;  // canonical_stem_key

struct VideoPassResult {
  std::vector<LocalVideo> videos;        // in walk order
  std::unordered_set<std::string> kept;  // ids of videos served from the cache
};

// Runs one video at a time (probe and remux included) and publishes each video's served path.
VideoPassResult run_video_pass(ServedPaths& paths, const std::vector<FoundVideo>& found,
                               const SongsByStem& songs, const VideoSettings& settings);

}  // namespace local_server
