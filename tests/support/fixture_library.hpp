// Music folders made at test time: tiny quiet audio files with exactly the tags a test asks for
// (written with TagLib), images, text side files and short music videos. Audio, images and
// videos are copies of templates that ffmpeg makes once per build. Every writer creates missing
// parent folders and throws std::runtime_error when ffmpeg or TagLib fails.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "local_server/library.hpp"

namespace test_support {

struct SongTags {
  std::optional<std::string> title;
  std::optional<std::string> artist;
  std::optional<std::string> album;
  std::optional<std::string> album_artist;
  std::optional<std::string> genre;
  std::optional<unsigned> track;
  std::optional<unsigned> year;
  bool picture = false;  // an embedded JPEG front cover
  // Free-form text fields as the format's own tag keeps them, the name exactly as given: ID3v2
  // TXXX frames (mp3, wav), Vorbis comments (flac, ogg, opus), "----:com.apple.iTunes:NAME"
  // atoms (m4a).
  std::vector<std::pair<std::string, std::string>> fields;
};

// A one-second audio file whose format follows the extension in any letter case: mp3, flac,
// ogg (Vorbis), opus, m4a (AAC) or wav. Without tags it carries none of the fields above.
void write_song(const std::filesystem::path& path, const SongTags& tags = {});

enum class VideoAudio { aac, ac3 };
// A one-second 64x64 MPEG-4 video with one audio stream; the container follows the extension.
void write_video(const std::filesystem::path& path, VideoAudio audio);

// A small solid-colour image, JPEG or PNG after the extension.
void write_image(const std::filesystem::path& path);
void write_image(const std::filesystem::path& path, int width, int height);

void write_text(const std::filesystem::path& path, std::string_view text);

// Scans folder on state and waits for the scan to end; returns a copy of the library.
local_server::Library scan_and_wait(const std::shared_ptr<local_server::LibraryState>& state,
                                    const std::filesystem::path& folder);

// GET /library's text for a copy of library.
std::string library_text(const local_server::Library& library);

// The same on a fresh state with the given video cache directory.
local_server::Library scan_folder(const std::filesystem::path& folder,
                                  std::optional<std::filesystem::path> video_cache_dir = {});

// The song or video with that title; throws when there is none.
const local_server::LocalSong& song_titled(const local_server::Library& library,
                                           std::string_view title);
const local_server::LocalVideo& video_titled(const local_server::Library& library,
                                             std::string_view title);

// The entry of the state's path index, if any.
std::optional<std::filesystem::path> served_path(const local_server::LibraryState& state,
                                                 const std::string& id);

// The names in dir in the order the file system lists them, which is the order a scan visits.
std::vector<std::string> listing_order(const std::filesystem::path& dir);

}  // namespace test_support
