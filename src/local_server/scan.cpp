// The scan: one background thread walks the music folder while another reads the index of the last
// scan, then reads the tags of new and changed files on every core (the others come from the
// index), groups songs into albums and artists, finds art, pairs and prepares videos, then
// installs the new library at once and builds its browse index. When the walk finds exactly the
// files the last scan found, the library kept in the index is installed as it is.
#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <future>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "build_config.hpp"
#include "common/files.hpp"
#include "common/log.hpp"
#include "common/stable_id.hpp"
#include "common/text.hpp"
#include "local_server/album_grouping.hpp"
#include "local_server/browse_index.hpp"
#include "local_server/art_sources.hpp"
#include "local_server/directory_walk.hpp"
#include "local_server/file_reading.hpp"
#include "local_server/group_ids.hpp"
#include "local_server/kept_library.hpp"
#include "local_server/library.hpp"
#include "local_server/loudness_job.hpp"
#include "local_server/served_paths.hpp"
#include "local_server/tag_index.hpp"
#include "local_server/tag_reader.hpp"
#include "local_server/video_pass.hpp"
#include "local_server/video_remux.hpp"
#include "local_server/walk_fingerprint.hpp"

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
  std::optional<fs::path> index_file;
  unsigned threads = 0;
  std::optional<LoudnessSettings> loudness;  // measure songs without loudness tags
};

// An audio file as the walk found it, before its tags are read.
struct FoundAudio {
  std::uint32_t folder;  // index into WalkResult::folders_of_audio
  std::string name;      // file name
  FileStamp stamp;
  bool has_lyrics = false;
};

struct AudioFolder {
  fs::path path;       // as walked
  fs::path canonical;  // see WalkedDirectory
  bool lists_video = false;
};

// What the walk collects before any tag is read.
struct WalkResult {
  std::vector<AudioFolder> folders_of_audio;
  std::vector<FoundAudio> audio;  // in walk order; files that cannot be stat'ed are left out
  std::vector<FoundVideo> videos;
  KnownFolders folders;
  WalkFingerprint fingerprint;  // every listing, and each audio file's stamp and lyrics
  // Whether the library made from this walk may be kept in the index: not with videos (probed
  // and paired outside the walk) or linked images (their targets are not in the fingerprint).
  bool keepable = true;
};

// The songs made from the walk's audio files, grouped.
struct SongsResult {
  std::vector<LocalSong> songs;  // reserved for every audio file: never moves what it holds
  // Only songs in a directory that lists a video can pair with one.
  SongsByStem songs_by_stem;
  Grouping grouping;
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

// Whether text is known (all lower-case ASCII) ignoring ASCII case. A byte outside ASCII never
// matches, so text need not be valid UTF-8.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view known) {
  return std::ranges::equal(text, known, [](char c, char lower) {
    return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == lower;
  });
}

bool is_one_of(std::string_view extension, std::span<const std::string_view> known) {
  return std::ranges::any_of(
      known, [&](std::string_view name) { return equals_ignoring_ascii_case(extension, name); });
}

// Classifies by extension (ASCII case ignored).
FileKind kind_of(std::string_view extension) {
  if (is_one_of(extension, video_extensions)) return FileKind::video;
  if (is_one_of(extension, audio_extensions)) return FileKind::audio;
  return FileKind::other;
}

std::string title_from_stem(std::string_view stem) {
  std::string title = common::lossy_utf8(stem);
  return title.empty() ? "Unknown Title" : title;
}

void add_audio_file(WalkResult& walk, const WalkedDirectory& dir, const std::string& name) {
  const std::optional<FileStamp> stamp = stamp_at(dir.fd, name);
  walk.fingerprint.number(stamp.value_or(FileStamp{.size = 0, .modified_ns = -1}));
  if (!stamp) return;
  // Compared as text: comparing paths would compare them part by part for every file.
  if (walk.folders_of_audio.empty() ||
      walk.folders_of_audio.back().path.native() != dir.path.native()) {
    const bool lists_video = std::ranges::any_of(dir.listing.entries, [](const auto& entry) {
      return entry.type == fs::file_type::regular &&
             kind_of(split_name(entry.name).extension) == FileKind::video;
    });
    walk.folders_of_audio.push_back({dir.path, dir.canonical, lists_video});
  }
  const std::string stem(split_name(name).stem);
  const bool has_lyrics = exists_as_file(dir, stem + ".lrc") || exists_as_file(dir, stem + ".txt");
  walk.fingerprint.number(has_lyrics);
  walk.audio.push_back({.folder = static_cast<std::uint32_t>(walk.folders_of_audio.size() - 1),
                        .name = name,
                        .stamp = *stamp,
                        .has_lyrics = has_lyrics});
}

void add_directory(WalkResult& walk, const WalkedDirectory& dir) {
  remember_folder(walk.folders, dir);
  if (std::ranges::any_of(walk.folders.at(dir.path.native()).images, [](const DirectoryEntry& image) {
        return image.type == fs::file_type::symlink;
      })) {
    walk.keepable = false;
  }
  walk.fingerprint.text(dir.path.native());
  for (const DirectoryEntry& entry : dir.listing.entries) {
    walk.fingerprint.text(entry.name);
    walk.fingerprint.number(entry.type);
  }
}

WalkResult walk_library(const LibraryRoots& roots) {
  WalkResult walk;
  // Another version of the program may make another library of the same files.
  walk.fingerprint.text(build_config::app_version);
  walk.fingerprint.text(roots.folder.native());
  walk.fingerprint.text(roots.canonical.native());
  walk_files(
      roots.folder, roots.canonical, [&](const WalkedDirectory& dir) { add_directory(walk, dir); },
      [&](const WalkedDirectory& dir, const DirectoryEntry& file) {
        switch (kind_of(split_name(file.name).extension)) {
          case FileKind::audio:
            add_audio_file(walk, dir, file.name);
            break;
          case FileKind::video:
            walk.videos.push_back({dir.path / file.name, dir.canonical / file.name});
            walk.keepable = false;
            break;
          case FileKind::other:
            break;
        }
      });
  return walk;
}

// What reading the walk's audio files needs, in walk order.
std::vector<FileToRead> files_to_read(const WalkResult& walk, const LibraryRoots& roots) {
  std::vector<FileToRead> files;
  files.reserve(walk.audio.size());
  for (const FoundAudio& file : walk.audio) {
    const AudioFolder& folder = walk.folders_of_audio[file.folder];
    const std::string canonical = join_path(folder.canonical.native(), file.name);
    // Below the canonical root, so that the index survives the folder being moved or renamed.
    files.push_back(
        {.path = join_path(folder.path.native(), file.name),
         .index_key = canonical.substr(std::min(canonical.size(), roots.canonical.native().size())),
         .stamp = file.stamp});
  }
  return files;
}

LocalSong make_song(const FoundAudio& file, const std::string& canonical, TagValues& tags,
                    GroupIds& group_ids) {
  const NameParts parts = split_name(file.name);
  LocalSong song;
  song.title = tags.title ? std::move(*tags.title) : title_from_stem(parts.stem);
  const GroupIds::Ids ids = group_ids.of(tags.artist.value_or("Unknown Artist"),
                                         tags.album.value_or("Unknown Album"));
  song.artist = ids.artist;
  song.artist_id = ids.artist_id;
  song.album = ids.album;
  song.album_id = ids.album_id;
  song.id = common::stable_id({"song", canonical});
  song.duration = tags.duration;
  song.track = tags.track;
  song.year = tags.year;
  song.genre = std::move(tags.genre);
  song.suffix = parts.extension;
  song.has_lyrics = file.has_lyrics;
  song.replay_gain = tags.replay_gain;
  return song;
}

// Frees the text's memory (assigning an empty string would keep it).
void release(std::string& text) { std::string().swap(text); }

// Songs in walk order from the files that could be read as audio. Each file's texts are moved
// into its song or released once the song is made: at a hundred thousand songs the walk's copies
// would otherwise double the scan's peak memory.
SongsResult make_songs(WalkResult& walk, std::vector<FileToRead>& files,
                       std::vector<std::optional<IndexedFile>>& read, ServedPaths& paths) {
  SongsResult result;
  result.songs.reserve(walk.audio.size());  // songs_by_stem points into it
  GroupIds group_ids;
  for (std::size_t i = 0; i < walk.audio.size(); ++i) {
    FoundAudio& file = walk.audio[i];
    if (read[i] && read[i]->tags) {
      const AudioFolder& folder = walk.folders_of_audio[file.folder];
      const bool has_picture = read[i]->tags->has_picture;
      const std::string canonical =
          common::lossy_utf8(join_path(folder.canonical.native(), file.name));
      LocalSong song = make_song(file, canonical, *read[i]->tags, group_ids);
      add_song(result.grouping, song, has_picture, folder.path);
      paths.publish(song.id, std::move(files[i].path));
      result.songs.push_back(std::move(song));
      if (folder.lists_video) {
        result.songs_by_stem.try_emplace(canonical_stem_key(canonical), &result.songs.back());
      }
    }
    read[i].reset();
    release(file.name);
    release(files[i].path);
  }
  return result;
}

// The index entries of this scan's files, to be saved in place of the index read at its start,
// encoded straight from the walk (a map of them would weigh as much as the songs).
TagIndexEncoder entries_of(const std::vector<FileToRead>& files,
                           const std::vector<std::optional<IndexedFile>>& read) {
  TagIndexEncoder encoder;
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (read[i]) encoder.add(files[i].index_key, *read[i]);
  }
  return encoder;
}

// Without its trailing separators, so that it compares equal to the walk's directory paths.
fs::path walk_root(const std::string& folder) {
  fs::path root = folder;
  while (!root.has_filename() && root.has_relative_path()) root = root.parent_path();
  return root;
}

// The scan is visible at once, but the previous library keeps serving until the new one is
// installed: browse calls, streams, art and lyrics of a playing queue go on during a rescan.
void mark_scanning(LibraryState& state, const std::string& folder) {
  const std::lock_guard lock(state.library_mutex);
  state.library.root = folder;
  state.library.error.reset();
  state.library.scanning = true;
}

// A failed scan leaves an empty library with its error.
void finish_with_error(LibraryState& state, std::string error) {
  Library previous;
  {
    const std::unique_lock lists_lock(state.lists_mutex);
    const std::lock_guard lock(state.library_mutex);
    previous = std::exchange(state.library, Library{.root = state.library.root,
                                                    .error = std::move(error),
                                                    .generation = state.library.generation + 1});
  }
  {
    const std::lock_guard lock(state.paths_mutex);
    state.paths.clear();
  }
  {
    const std::lock_guard lock(state.art_mutex);
    state.art.clear();
  }
  state.scanning = false;
}

// Replaces the library, then the files it serves and its art, each at once. New songs could be
// streamed since they were found; the previous library's songs stop being served only now. The
// scan still counts as running: `finish` ends it.
void install(LibraryState& state, LibraryLists&& next, ServedPaths& paths) {
  LibraryLists previous;  // freed after the locks are released
  {
    const std::unique_lock lists_lock(state.lists_mutex);
    const std::lock_guard lock(state.library_mutex);
    Library& library = state.library;
    previous.songs = std::exchange(library.songs, std::move(next.songs));
    previous.albums = std::exchange(library.albums, std::move(next.albums));
    previous.artists = std::exchange(library.artists, std::move(next.artists));
    previous.videos = std::exchange(library.videos, std::move(next.videos));
    ++library.generation;
  }
  paths.install();
  {
    const std::lock_guard lock(state.art_mutex);
    previous.art = std::exchange(state.art, std::move(next.art));
  }
}

// Tells clients the scan is over. Called once the index is on disk, so that a kiosk stopped as
// soon as its scan says it is done still finds every file's tags at its next start.
void finish(LibraryState& state) {
  {
    const std::lock_guard lock(state.library_mutex);
    state.library.scanning = false;
  }
  state.scanning = false;
}

// The index to save: its entries, and the library just installed when it may be kept. Encoded
// once the library is installed, so that its bytes and the scan's temporaries are never held at
// once (see LibraryState for the order of the locks).
std::string encoded_index(const LibraryState& state, TagIndexEncoder&& entries,
                          std::optional<std::uint64_t> walk_fingerprint) {
  if (!walk_fingerprint) return std::move(entries).finish();
  const std::shared_lock lists_lock(state.lists_mutex);
  const std::lock_guard paths_lock(state.paths_mutex);
  const std::lock_guard art_lock(state.art_mutex);
  return std::move(entries).finish_with(*walk_fingerprint, [&](std::string& bytes) {
    append_kept_library(bytes, state.library, state.art, state.paths);
  });
}

void save_index(const fs::path& file, const std::string& encoded_index) {
  if (auto saved = common::write_file_atomically(file, encoded_index); !saved) {
    common::log_line("cannot save the library index: " + saved.error());
  }
}

struct MadeLibrary {
  LibraryLists lists;
  std::optional<TagIndexEncoder> new_index;  // nothing when the index need not be saved
  std::size_t tags_read = 0;                 // files whose tags were read, not taken from the index
};

// A library made from the walk's files: the tags of files the index knows unchanged come from
// it, the others are read.
MadeLibrary make_library(WalkResult& walk, const LibraryRoots& roots, StoredIndex&& stored,
                         const ScanSettings& settings, ServedPaths& paths) {
  MadeLibrary made;
  std::vector<FileToRead> files = files_to_read(walk, roots);
  ReadFiles read;
  {
    TagIndex known = StoredIndex(std::move(stored)).tags();  // the file's bytes freed at once
    const std::size_t known_count = known.size();
    read = read_files(files, known, settings.threads);
    made.tags_read = read.tags_read;
    // A library to keep is saved with its walk's fingerprint; without one the index is saved
    // only when a file was read, added or removed.
    if (settings.index_file &&
        (walk.keepable || read.tags_read > 0 || files.size() - read.tags_read != known_count)) {
      made.new_index = entries_of(files, read.files);
    }
  }
  SongsResult found = make_songs(walk, files, read.files, paths);
  read.files = {};
  walk.audio = {};
  files = {};
  LibraryLists& next = made.lists;
  next.art = find_art_sources(found.grouping, roots, walk.folders);
  walk.folders = {};

  VideoPassResult videos = run_video_pass(paths, walk.videos, found.songs_by_stem, settings.video);
  if (settings.video.cache_dir) clean_video_cache(*settings.video.cache_dir, videos.kept);
  next.videos = std::move(videos.videos);
  sort_by_key(next.videos, [](const LocalVideo& video) { return common::unicode_lower(video.title); });

  next.songs = std::move(found.songs);
  sort_songs(next.songs);
  next.albums = build_albums(found.grouping, next.songs);
  next.artists = build_artists(found.grouping, next.songs);
  return made;
}

// Whether every file the kept library serves lies in the folder being scanned: one kept from
// another folder must not serve, even for the moment the walk takes to tell.
bool serves_from(const PathsById& paths, const LibraryRoots& roots) {
  std::string folder = roots.folder.native();
  if (!folder.ends_with('/')) folder.push_back('/');
  return std::ranges::all_of(paths, [&](const auto& entry) { return entry.second.starts_with(folder); });
}

// The index as read beside the walk.
struct IndexRead {
  StoredIndex stored;  // empty once its kept library is installed: it is read again if need be
  std::optional<std::uint64_t> installed_walk;  // the fingerprint of the kept library installed
};

// Reads the index while the walk runs. On a start (no library yet), the library kept in it is most
// likely what the walk will find: it is installed with its browse index at once, so that the
// kiosk browses and plays before the walk ends. The walk then confirms it or the library is made
// again from the tags, the kept one serving meanwhile as a previous library does during a rescan.
IndexRead read_index(LibraryState& state, const ScanSettings& settings, const LibraryRoots& roots,
                     bool install_kept) {
  IndexRead read;
  if (!settings.index_file) return read;
  read.stored = load_stored_index(*settings.index_file);
  if (!install_kept) return read;
  std::optional<KeptLibrary> kept = decode_kept_library(read.stored.kept_library());
  if (!kept || !serves_from(kept->paths, roots)) return read;
  ServedPaths paths(state);
  paths.replace_with(std::move(kept->paths));
  install(state, std::move(kept->lists), paths);
  read.installed_walk = read.stored.walk_fingerprint();
  // The tags it holds are needed only should the walk find a change. Moved out to be freed:
  // assigning an empty one would keep its bytes' memory.
  (void)std::exchange(read.stored, StoredIndex{});
  prepare_browse_index(state);
  return read;
}

bool has_library(const LibraryState& state) {
  const std::shared_lock lists_lock(state.lists_mutex);
  return !state.library.songs.empty() || !state.library.videos.empty();
}

void log_scanned(const LibraryState& state, std::chrono::steady_clock::time_point started,
                 const std::string& source) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  const std::shared_lock lists_lock(state.lists_mutex);
  const Library& library = state.library;
  common::log_line("scanned " + std::to_string(library.songs.size()) + " songs, " +
                   std::to_string(library.albums.size()) + " albums, " +
                   std::to_string(library.artists.size()) + " artists, " +
                   std::to_string(library.videos.size()) + " videos in " +
                   std::to_string(elapsed.count()) + " ms (" + source + ")");
}

// Runs task on a thread of its own, or here when no thread can be started.
template <typename Task>
std::future<std::invoke_result_t<Task>> run_beside(Task task) {
  try {
    return std::async(std::launch::async, std::move(task));
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::move(task));
  }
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

  const bool starting = !has_library(state);
  std::future<IndexRead> reading =
      run_beside([&] { return read_index(state, settings, roots, starting); });
  WalkResult walk = walk_library(roots);
  IndexRead index = reading.get();
  const std::uint64_t walked = walk.fingerprint.value();
  std::optional<TagIndexEncoder> new_index;
  if (walk.keepable && index.installed_walk == walked) {
    log_scanned(state, started, "the library kept in the index, installed during the walk: no file changed");
  } else if (std::optional<KeptLibrary> kept =
                 walk.keepable && index.stored.walk_fingerprint() == walked
                     ? decode_kept_library(index.stored.kept_library())
                     : std::nullopt) {
    ServedPaths paths(state);
    paths.replace_with(std::move(kept->paths));
    install(state, std::move(kept->lists), paths);
    log_scanned(state, started, "the library kept in the index: no file changed");
  } else {
    if (index.installed_walk) index.stored = load_stored_index(*settings.index_file);
    ServedPaths paths(state);
    MadeLibrary made = make_library(walk, roots, std::move(index.stored), settings, paths);
    install(state, std::move(made.lists), paths);
    new_index = std::move(made.new_index);
    log_scanned(state, started,
                "tags read from " + std::to_string(made.tags_read) + " files, the others from the index");
  }
  (void)std::exchange(index, IndexRead{});  // the index's bytes freed before the browse index is built
  if (new_index) {
    const std::optional<std::uint64_t> fingerprint =
        walk.keepable ? std::optional(walk.fingerprint.value()) : std::nullopt;
    save_index(*settings.index_file, encoded_index(state, std::move(*new_index), fingerprint));
    new_index.reset();
  }
  // After the index is saved and its bytes freed, so that they are not held together.
  prepare_browse_index(state);
  finish(state);
  // The scan's temporaries and the previous library were freed into this thread's heap, which
  // the request threads do not allocate from: hand those pages back instead of keeping them.
  ::malloc_trim(0);
  if (settings.loudness) {
    auto [songs, generation] = songs_without_gain(state);
    state.loudness_job.restart(state, *settings.loudness, std::move(songs), generation);
  }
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
  {
    const std::lock_guard lock(state->scan_config_mutex);
    settings.index_file = state->scan_config.index_file;
    settings.threads = state->scan_config.threads;
    if (state->scan_config.loudness_cache_file) {
      settings.loudness = LoudnessSettings{.ffmpeg = settings.video.programs.encoder,
                                           .cache_file = *state->scan_config.loudness_cache_file};
    }
  }
  // Marked before the thread starts, so that a reader right after this call sees the scan.
  mark_scanning(*state, folder);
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
