/*
 * Builds the library's videos from the walk's files. run_video_pass skips files inside the
 * canonical video cache. describe names each remaining file from the song with the same canonical
 * stem key, or from its file stem. With a cache directory, it serves the audio-safe copy when
 * prepare_audio_safe_copy reports one. Each listed video's served path is published under its id,
 * and the ids served from the cache are returned in kept.
 */
#include "local_server/video_pass.hpp"

#include <string_view>
#include <system_error>

#include "common/stable_id.hpp"
#include "common/text.hpp"
#include "local_server/directory_walk.hpp"

namespace local_server {
namespace {

namespace fs = std::filesystem;

// Names a video without a song from its stem: "Artist - Title" when both sides are non-blank,
// else the whole stem by "Unknown Artist".
void name_from_stem(LocalVideo& video, const std::string& stem) {
  constexpr std::string_view separator = " - ";
  // Only the first " - " splits: "A - B - C" gives artist "A", title "B - C"; " - Song" has a
  // blank artist, so the whole stem becomes the title.
  if (const auto at = stem.find(separator); at != std::string::npos) {
    const std::string_view artist = common::trim(std::string_view(stem).substr(0, at));
    const std::string_view title =
        common::trim(std::string_view(stem).substr(at + separator.size()));
    if (!artist.empty() && !title.empty()) {
      video.artist = artist;
      video.title = title;
      return;
    }
  }
  video.artist = "Unknown Artist";
  video.title = stem;
}

LocalVideo describe(const FoundVideo& found, const SongsByStem& songs) {
  LocalVideo video;
  // Made from the canonical path, not the walk path; the same id also names the cached copy.
  video.id = common::stable_id({"video", common::lossy_utf8(found.canonical_path.native())});
  const std::string extension = found.walk_path.extension().native();
  // The extension without its dot: ".mkv" gives "mkv", and no extension gives "".
  video.suffix = common::lossy_utf8(extension.empty() ? extension : extension.substr(1));
  const auto song = songs.find(canonical_stem_key(found.canonical_path));
  if (song != songs.end()) {
    video.title = song->second->title;
    video.artist = song->second->artist;
    video.album = song->second->album;
    video.song_id = song->second->id;
    // A paired video takes its song's album id as cover art; an unpaired one gets none.
    video.cover_art = song->second->album_id.str();
  } else {
    name_from_stem(video, common::lossy_utf8(found.walk_path.stem().native()));
  }
  return video;
}

}  // namespace

VideoPassResult run_video_pass(ServedPaths& paths, const std::vector<FoundVideo>& found,
                               const SongsByStem& songs, const VideoSettings& settings) {
  // Canonicalised once per pass; if the cache directory cannot be resolved, for example because it
  // does not exist yet, no file is skipped as lying inside it.
  std::optional<fs::path> canonical_cache;
  if (settings.cache_dir) {
    std::error_code error;
    fs::path canonical = fs::canonical(*settings.cache_dir, error);
    if (!error) canonical_cache = std::move(canonical);
  }

  VideoPassResult result;
  for (const FoundVideo& file : found) {
    // Our own remuxes are never listed, even when the cache lies inside the library.
    if (canonical_cache && path_is_inside(file.canonical_path, *canonical_cache)) continue;
    LocalVideo video = describe(file, songs);
    // The walk path is served unless a copy was prepared.
    fs::path served = file.walk_path;
    if (settings.cache_dir) {
      // Named after the video id, the stem clean_video_cache checks against kept.
      fs::path target = *settings.cache_dir / (video.id + ".mp4");
      if (prepare_audio_safe_copy(settings.programs, file.walk_path, target)) {
        served = std::move(target);
        result.kept.insert(video.id);
      }
    }
    // Published for every listed video, whether or not a copy was made.
    paths.publish(video.id, served.native());
    result.videos.push_back(std::move(video));
  }
  return result;
}

}  // namespace local_server
