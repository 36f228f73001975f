// The in-memory music library: songs, albums, artists and videos found by the last scan, and the
// indexes the endpoints read (file paths to serve, art sources). Only the tags read by the scan
// are kept across restarts (see tag_index.hpp).
#pragma once
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/json.hpp"
#include "local_server/loudness_job.hpp"
#include "local_server/replay_gain.hpp"
#include "local_server/shared_text.hpp"

namespace local_server {

// The songs of an album share its artist and album texts and their ids; the song's cover art is
// its album id.
struct LocalSong {
  std::string id;
  std::string title;
  SharedText artist;
  SharedText artist_id;
  SharedText album;
  SharedText album_id;
  std::optional<std::uint32_t> duration;
  std::optional<std::uint32_t> track;
  std::optional<std::int32_t> year;
  std::optional<std::string> genre;
  std::string suffix;  // extension as spelled in the file name
  bool has_lyrics = false;
  ReplayGain replay_gain;  // from the tags, else the measured track gain
};

struct LocalAlbum {
  std::string id;
  std::string name;
  std::string artist;
  std::string artist_id;
  std::uint64_t song_count = 0;
  std::uint32_t duration = 0;
  std::optional<std::int32_t> year;
  std::optional<std::string> genre;
};

struct LocalArtist {
  std::string id;
  std::string name;
  std::uint64_t album_count = 0;
  std::uint64_t song_count = 0;
};

struct LocalVideo {
  std::string id;
  std::string title;
  std::string artist;
  std::optional<std::string> album;
  std::optional<std::string> song_id;
  std::optional<std::string> cover_art;
  std::optional<std::uint32_t> duration;  // never filled by the scan
  std::string suffix;
};

// While a scan runs, the lists still hold the previous scan's library, which keeps serving;
// GET /library shows them empty until the new one is installed.
struct Library {
  std::vector<LocalSong> songs;
  std::vector<LocalAlbum> albums;
  std::vector<LocalArtist> artists;
  std::vector<LocalVideo> videos;
  std::optional<std::string> root;   // folder of the current or last scan, as the client sent it
  std::optional<std::string> error;  // the last scan's failure text
  bool scanning = false;
  // Grows with every new set of lists (a scan installing or failing), for derived indexes. The
  // loudness job changes songs' replay_gain in place without it: nothing derived reads those.
  std::uint64_t generation = 0;
};

struct BrowseIndex;  // browse_index.hpp

// The browse index of the installed lists. The scan that installs them builds it before it says
// it is done; a browse call builds it when it is missing or older than the lists.
struct BrowseIndexCache {
  std::mutex mutex;
  std::shared_ptr<const BrowseIndex> index;  // guarded by mutex
};

// Where an album's or artist's cover comes from.
struct ArtSource {
  std::optional<std::filesystem::path> folder_image;  // canonical, inside the library root
  std::optional<std::string> embedded_art_song_id;    // a song whose tags hold a picture
};

// Everything the scan writes and the endpoints read, each behind its own lock.
// Never hold more than one of these locks at a time, except lists_mutex before library_mutex, and
// lists_mutex (shared), paths_mutex, art_mutex in this order while a scan saves its library.
struct LibraryState {
  mutable std::mutex library_mutex;
  Library library;  // guarded by library_mutex

  // The library's lists change only when a scan installs or clears them, or the loudness job
  // fills in songs' replay_gain, which they do holding this exclusively (then library_mutex). A
  // reader that holds it shared may read the lists without library_mutex, so that a long answer
  // is written without blocking other requests.
  mutable std::shared_mutex lists_mutex;
  // Read and built with lists_mutex held shared (after it in the lock order).
  mutable BrowseIndexCache browse_index;

  mutable std::mutex paths_mutex;
  // song/video id -> file to serve, as text: a std::filesystem::path keeps its parts too and
  // weighs three times as much, which counts at a hundred thousand songs.
  std::unordered_map<std::string, std::string> paths;

  mutable std::mutex art_mutex;
  std::unordered_map<std::string, ArtSource> art;  // album/artist id -> art source

  mutable std::mutex video_cache_mutex;
  std::optional<std::filesystem::path> video_cache_dir;  // guarded by video_cache_mutex

  struct ScanConfig {
    std::optional<std::filesystem::path> index_file;  // no index kept without one
    unsigned threads = 0;                              // tag reading threads; 0: one per core
    // Where measured loudness is kept; songs without loudness tags are measured only with one.
    std::optional<std::filesystem::path> loudness_cache_file;
  };
  mutable std::mutex scan_config_mutex;
  ScanConfig scan_config;  // guarded by scan_config_mutex; read when a scan starts

  std::atomic<bool> scanning{false};  // true from scan acceptance until its thread finishes

  std::mutex scan_thread_mutex;
  std::thread scan_thread;  // the last scan's thread; joined before the next starts and at exit

  // Restarted by every scan that installs a library. Declared last: it is stopped before the
  // members it uses are destroyed.
  LoudnessJob loudness_job;

  ~LibraryState();
};

// Starts a scan of folder on a thread of its own. Returns false (and changes nothing) when a
// scan is already running. The state must be owned by a shared_ptr.
bool start_scan(const std::shared_ptr<LibraryState>& state, const std::string& folder);

// Blocks until the running scan (if any) has finished. For tests and orderly shutdown.
void wait_for_scan(LibraryState& state);

// GET "/library": the whole library with keys in declared order, absent values as null, as
// compact JSON text. The lists are empty while a scan runs. Written piece by piece as it is sent,
// so that a large library's text (tens of megabytes) is never held whole: each piece is written
// holding lists_mutex shared for that piece only, never library_mutex.
class LibraryJsonWriter {
 public:
  explicit LibraryJsonWriter(const LibraryState& state) : state_(state) {}

  // The next piece of about a megabyte, "" after the last, or an error when a scan installed other
  // lists since the first piece (the text would mix two libraries).
  std::expected<std::string, std::string> next();

 private:
  static constexpr std::size_t piece_size = 1 << 20;

  // Appends the current list's items from item_ on until the piece is full; true when the list
  // is done.
  bool append_items(std::string& piece);

  const LibraryState& state_;
  bool started_ = false;
  bool scanning_ = false;
  std::uint64_t generation_ = 0;
  int list_ = 0;  // songs, albums, artists, videos, then done
  std::size_t item_ = 0;
};

// The same text in one string.
std::string library_json(const LibraryState& state);

// GET "/library/ids": {"songs":[...],"albums":[...],"artists":[...]}, the ids of the lists that
// answer browse calls (the previous library's while a rescan runs), in one compact text.
std::string library_ids_json(const LibraryState& state);

// GET "/library/status": scanning, root, error and the lengths of GET "/library"'s lists.
common::ordered_json library_status_json(const Library& library);

// The canonical path (the path as given when that fails) without extension, lower-cased.
std::string stem_key(const std::filesystem::path& path);
// stem_key of a path that is already canonical, without touching the file system.
std::string canonical_stem_key(const std::filesystem::path& canonical);

}  // namespace local_server
