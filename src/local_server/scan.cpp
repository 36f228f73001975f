// The scan: one background thread walks the music folder, reads tags, groups songs into albums
// and artists, finds art, pairs and prepares videos, then installs the new library at once.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <exception>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "common/log.hpp"
#include "common/stable_id.hpp"
#include "common/text.hpp"
#include "local_server/album_grouping.hpp"
#include "local_server/art_sources.hpp"
#include "local_server/directory_walk.hpp"
#include "local_server/library.hpp"
#include "local_server/tag_reader.hpp"
#include "local_server/video_pass.hpp"
#include "local_server/video_remux.hpp"

namespace local_server {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 6> video_extensions = {"mp4", "m4v", "webm",
                                                              "mkv", "mov", "avi"};
constexpr std::array<std::string_view, 12> audio_extensions = {
    "mp3", "flac", "m4a", "aac", "ogg", "oga", "opus", "wav", "aiff", "aif", "wma", "m4b"};

struct ScanSettings {
  std::string folder;  // as the client sent it
  VideoSettings video;
};

// What the walk collects before anything is grouped or published.
struct WalkResult {
  std::deque<LocalSong> songs;  // grows without moving what it holds
  std::vector<FoundVideo> videos;
  // Only songs in a directory that lists a video can pair with one.
  std::unordered_set<std::string> video_dirs;  // canonical
  SongsByStem songs_by_stem;
  Grouping grouping;
  KnownFolders folders;
};

enum class FileKind { audio, video, other };

// A file name split as std::filesystem splits it: a leading dot starts no extension.
struct NameParts {
  std::string_view stem;
  std::string_view extension;  // without its dot
};

NameParts split_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// Classifies by extension (ASCII case ignored).
FileKind kind_of(std::string_view extension) {
  if (extension.empty() || !common::is_valid_utf8(extension)) return FileKind::other;
  const std::string lower = common::ascii_lower(extension);
  if (std::ranges::find(video_extensions, lower) != video_extensions.end()) return FileKind::video;
  if (std::ranges::find(audio_extensions, lower) != audio_extensions.end()) return FileKind::audio;
  return FileKind::other;
}

std::string title_from_stem(std::string_view stem) {
  std::string title = common::lossy_utf8(stem);
  return title.empty() ? "Unknown Title" : title;
}

void add_audio_file(LibraryState& state, WalkResult& walk, const WalkedDirectory& dir,
                    const std::string& name, const NameParts& parts) {
  fs::path path = dir.path / name;
  std::optional<TagValues> tags = read_tags(path);
  if (!tags) return;
  const std::string stem(parts.stem);
  LocalSong song;
  song.title = tags->title ? std::move(*tags->title) : title_from_stem(stem);
  song.artist = tags->artist ? std::move(*tags->artist) : "Unknown Artist";
  song.album = tags->album ? std::move(*tags->album) : "Unknown Album";
  const std::string artist_key = common::unicode_lower(song.artist);
  song.artist_id = common::stable_id({"artist", artist_key});
  song.album_id = common::stable_id({"album", artist_key, common::unicode_lower(song.album)});
  const std::string canonical = common::lossy_utf8(join_path(dir.canonical.native(), name));
  song.id = common::stable_id({"song", canonical});
  song.cover_art = song.album_id;
  song.duration = tags->duration;
  song.track = tags->track;
  song.year = tags->year;
  song.genre = std::move(tags->genre);
  song.suffix = parts.extension;
  song.has_lyrics = exists_as_file(dir, stem + ".lrc") || exists_as_file(dir, stem + ".txt");

  add_song(walk.grouping, song, tags->has_picture, dir.path);
  {
    // Published at once: the song can be streamed while the scan goes on.
    const std::lock_guard lock(state.paths_mutex);
    state.paths.insert_or_assign(song.id, std::move(path));
  }
  walk.songs.push_back(std::move(song));
  if (walk.video_dirs.contains(dir.canonical.native())) {
    walk.songs_by_stem.try_emplace(canonical_stem_key(canonical), &walk.songs.back());
  }
}

WalkResult walk_library(LibraryState& state, const LibraryRoots& roots) {
  WalkResult walk;
  walk_files(
      roots.folder, roots.canonical,
      [&](const WalkedDirectory& dir) {
        remember_folder(walk.folders, dir);
        const bool lists_video = std::ranges::any_of(dir.listing.entries, [](const auto& entry) {
          return entry.type == fs::file_type::regular &&
                 kind_of(split_name(entry.name).extension) == FileKind::video;
        });
        if (lists_video) walk.video_dirs.insert(dir.canonical.native());
      },
      [&](const WalkedDirectory& dir, const DirectoryEntry& file) {
        const NameParts parts = split_name(file.name);
        switch (kind_of(parts.extension)) {
          case FileKind::audio:
            add_audio_file(state, walk, dir, file.name, parts);
            break;
          case FileKind::video:
            walk.videos.push_back({dir.path / file.name, dir.canonical / file.name});
            break;
          case FileKind::other:
            break;
        }
      });
  return walk;
}

// Without its trailing separators, so that it compares equal to the walk's directory paths.
fs::path walk_root(const std::string& folder) {
  fs::path root = folder;
  while (!root.has_filename() && root.has_relative_path()) root = root.parent_path();
  return root;
}

void reset_library(LibraryState& state, const std::string& folder) {
  Library previous;
  {
    const std::lock_guard lock(state.library_mutex);
    previous = std::exchange(state.library, Library{.root = folder, .scanning = true});
    state.library.generation = previous.generation + 1;
  }
  {
    const std::lock_guard lock(state.paths_mutex);
    state.paths.clear();
  }
  const std::lock_guard lock(state.art_mutex);
  state.art.clear();
}

void finish_with_error(LibraryState& state, std::string error) {
  {
    const std::lock_guard lock(state.library_mutex);
    state.library.error = std::move(error);
    state.library.scanning = false;
  }
  state.scanning = false;
}

void run_scan(LibraryState& state, const ScanSettings& settings) {
  const auto started = std::chrono::steady_clock::now();
  std::error_code error;
  if (!fs::is_directory(settings.folder, error)) {
    finish_with_error(state, "Folder not found");
    return;
  }
  LibraryRoots roots{.folder = walk_root(settings.folder), .canonical = {}};
  roots.canonical = fs::canonical(settings.folder, error);
  if (error) roots.canonical = settings.folder;

  WalkResult walk = walk_library(state, roots);

  auto art = find_art_sources(walk.grouping, roots, walk.folders);
  walk.folders = {};
  {
    const std::lock_guard lock(state.art_mutex);
    state.art = std::move(art);
  }

  VideoPassResult videos = run_video_pass(state, walk.videos, walk.songs_by_stem, settings.video);
  if (settings.video.cache_dir) clean_video_cache(*settings.video.cache_dir, videos.kept);
  std::vector<LocalVideo> sorted_videos =
      sorted_by_key(std::move(videos.videos),
                    [](const LocalVideo& video) { return common::unicode_lower(video.title); });

  std::vector<LocalSong> songs = sorted_songs(std::move(walk.songs));
  std::vector<LocalAlbum> albums = build_albums(walk.grouping, songs);
  std::vector<LocalArtist> artists = build_artists(walk.grouping, songs);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  common::log_line("scanned " + std::to_string(songs.size()) + " songs, " +
                   std::to_string(albums.size()) + " albums, " + std::to_string(artists.size()) +
                   " artists, " + std::to_string(sorted_videos.size()) + " videos in " +
                   std::to_string(elapsed.count()) + " ms");
  {
    const std::lock_guard lock(state.library_mutex);
    state.library.songs = std::move(songs);
    state.library.albums = std::move(albums);
    state.library.artists = std::move(artists);
    state.library.videos = std::move(sorted_videos);
    ++state.library.generation;
    state.library.scanning = false;
  }
  state.scanning = false;
}

void scan_thread_main(const std::shared_ptr<LibraryState>& state, const ScanSettings& settings) {
  try {
    run_scan(*state, settings);
  } catch (const std::exception& error) {
    common::log_line(std::string("scan failed: ") + error.what());
    finish_with_error(*state, std::string("Scan failed: ") + error.what());
  }
}

std::string program_from_env(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

bool start_scan(const std::shared_ptr<LibraryState>& state, const std::string& folder) {
  if (state->scanning.exchange(true)) return false;
  ScanSettings settings{.folder = folder, .video = {}};
  settings.video.programs = {.probe = program_from_env("JIVELANTERN_FFPROBE", "ffprobe"),
                             .encoder = program_from_env("JIVELANTERN_FFMPEG", "ffmpeg")};
  {
    const std::lock_guard lock(state->video_cache_mutex);
    settings.video.cache_dir = state->video_cache_dir;
  }
  // Reset before the thread starts, so that a reader right after this call sees the scan.
  reset_library(*state, folder);
  const std::lock_guard lock(state->scan_thread_mutex);
  if (state->scan_thread.joinable()) state->scan_thread.join();  // it has cleared the flag
  try {
    state->scan_thread =
        std::thread([state, settings = std::move(settings)] { scan_thread_main(state, settings); });
  } catch (const std::system_error& error) {
    common::log_line(std::string("cannot start the scan thread: ") + error.what());
    finish_with_error(*state, "Scan failed: cannot start a thread");
    return false;
  }
  return true;
}

}  // namespace local_server
