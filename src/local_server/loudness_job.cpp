/*
 * Measures songs that have no gain tags on a background jthread. restart stops any earlier thread
 * and runs run_job, which lowers its own priority and then splits the songs into those whose
 * cached entry still matches the file's stamp, applied at once, and those to measure with ffmpeg
 * one at a time. Measured results are written into the library's songs, and the cache is saved
 * whenever batch_interval has passed, and again at the end. Each song lookup and each apply checks
 * the library generation, so a job for a replaced library stops. The final counts are stored under
 * progress_mutex_ for wait.
 */
#include "local_server/loudness_job.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>
#include <optional>
#include <shared_mutex>

#include "common/log.hpp"
#include "common/text.hpp"
#include "local_server/library.hpp"
#include "local_server/loudness_cache.hpp"
#include "local_server/loudness_measure.hpp"

namespace local_server {
namespace {

using Clock = std::chrono::steady_clock;

// Lowers the calling thread to idle CPU and I/O priority; the programs it starts inherit both.
void lower_priority() {
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
  // SCHED_IDLE takes a zeroed sched_param; the nice value of 19 was set for this thread by its id.
  const sched_param param{};
  ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &param);
  // For ioprio_set, who 1 with id 0 means the calling thread, and the class sits in the bits above
  // ioprio_class_shift.
  constexpr int ioprio_who_process = 1;
  constexpr int ioprio_class_idle = 3;
  constexpr int ioprio_class_shift = 13;
  ::syscall(SYS_ioprio_set, ioprio_who_process, 0, ioprio_class_idle << ioprio_class_shift);
}

// Copied out of the library so that no lock is held while ffmpeg runs.
struct SongFile {
  std::string id;
  std::string path;
};

// The id and file of the song at position, while the library is the one the job was started for.
std::optional<SongFile> song_file(const LibraryState& state, std::uint64_t generation,
                                  std::uint32_t position) {
  // The library locks are released before paths_mutex is taken, so both are never held at once.
  SongFile file;
  {
    const std::shared_lock lists_lock(state.lists_mutex);
    const std::lock_guard lock(state.library_mutex);
    const Library& library = state.library;
    // A changed generation or a position past the list gives nothing, which callers treat as a
    // newer library.
    if (library.generation != generation || position >= library.songs.size()) return std::nullopt;
    file.id = library.songs[position].id;
  }
  const std::lock_guard paths_lock(state.paths_mutex);
  const auto path = state.paths.find(file.id);
  if (path == state.paths.end()) return std::nullopt;
  file.path = path->second;
  return file;
}

// The id is kept so that apply can confirm the position still holds the same song.
struct Result {
  std::uint32_t position;
  std::string id;
  MeasuredGain gain;
};

// Puts the results into the library's songs in place. The generation stays: nothing derived from
// it (browse index, prepared records, the folder watch) depends on loudness values, which answers
// read from the songs themselves. False when the library is no longer the one the job was
// started for (a rescan replaced it, and starts a job of its own).
bool apply(LibraryState& state, std::uint64_t generation, std::vector<Result>& results) {
  // With nothing to write, it answers true without checking the generation.
  if (results.empty()) return true;
  {
    // Exclusive, since songs change in place; readers holding the shared lock wait.
    const std::unique_lock lists_lock(state.lists_mutex);
    const std::lock_guard lock(state.library_mutex);
    Library& library = state.library;
    if (library.generation != generation) return false;
    for (const Result& result : results) {
      // Positions out of range, or now holding another song, are skipped.
      if (result.position >= library.songs.size()) continue;
      LocalSong& song = library.songs[result.position];
      if (song.id != result.id) continue;
      song.replay_gain.track_gain = result.gain.gain;
      song.replay_gain.track_peak = result.gain.peak;
    }
  }
  // Cleared only after a successful apply; on false the results stay and the loop stops.
  results.clear();
  return true;
}

// A failed save is only logged; the job goes on and tries again at the next batch.
void save(const LoudnessSettings& settings, const LoudnessCache& cache) {
  if (auto saved = save_loudness_cache(settings.cache_file, cache); !saved) {
    common::log_line("cannot save the loudness cache: " + saved.error());
  }
}

LoudnessProgress run_job(std::stop_token stop, LibraryState& state, const LoudnessSettings& settings,
                         std::vector<SongToMeasure> songs, std::uint64_t generation) {
  // Lowered before ffmpeg is started, so that each child inherits the idle priorities.
  lower_priority();
  LoudnessProgress progress;
  LoudnessCache known = load_loudness_cache(settings.cache_file);
  // The entries of this library's files: saved in place of the cache that was loaded.
  LoudnessCache kept;
  std::vector<Result> results;
  struct ToMeasure {
    std::uint32_t position;
    FileStamp stamp;
  };
  std::vector<ToMeasure> to_measure;
  to_measure.reserve(songs.size());
  for (const SongToMeasure song : songs) {
    std::optional<SongFile> file = song_file(state, generation, song.position);
    if (!file) continue;  // a newer library: the job stops at its first batch
    const std::optional<FileStamp> stamp = stamp_of(file->path);
    // A song whose file gives no stamp is neither measured nor kept.
    if (!stamp) continue;
    if (auto entry = known.find(common::lossy_utf8(file->path));
        entry != known.end() && entry->second.stamp == *stamp) {
      if (entry->second.measured) {
        results.push_back({song.position, std::move(file->id), *entry->second.measured});
        ++progress.cached;
      } else {
        ++progress.failed;
      }
      // Moving the entry out of known leaves in known only entries this run did not reuse.
      kept.insert(known.extract(entry));
      continue;
    }
    to_measure.push_back({song.position, *stamp});
  }
  // Entries left in known are dropped from the saved file, so a save is needed even when nothing
  // is measured; example: ten loaded entries with eight reused leave two, and the file shrinks.
  bool cache_changed = !known.empty();
  // Both are freed before the loop that can run for hours.
  known = {};
  songs = {};

  // Cached figures reach the library before the first file is measured.
  bool current = apply(state, generation, results);
  Clock::time_point last_batch = Clock::now();
  for (const ToMeasure& song : to_measure) {
    if (!current || stop.stop_requested()) break;
    std::optional<SongFile> file = song_file(state, generation, song.position);
    if (!file) break;  // a newer library has its own job
    std::string key = common::lossy_utf8(file->path);
    const auto loudness = measure_loudness(settings.ffmpeg, file->path, stop);
    if (!loudness && stop.stop_requested()) break;  // stopped, not failed
    MeasuredFile entry{.stamp = song.stamp};
    if (loudness) {
      entry.measured = MeasuredGain{.gain = gain_of(*loudness), .peak = peak_of(*loudness)};
      results.push_back({song.position, std::move(file->id), *entry.measured});
      ++progress.measured;
    } else {
      common::log_line("cannot measure the loudness of " + key + ": " + loudness.error());
      ++progress.failed;
    }
    // One entry per path: a later result for the same path replaces the earlier one.
    kept.insert_or_assign(std::move(key), entry);
    cache_changed = true;
    // With the default 30 s, everything finished within each 30 s window is applied and saved
    // together.
    if (Clock::now() - last_batch >= settings.batch_interval) {
      current = apply(state, generation, results);
      save(settings, kept);
      cache_changed = false;
      last_batch = Clock::now();
    }
  }
  // The last results are applied whatever the outcome, and the cache is saved only if it changed
  // since the last save.
  apply(state, generation, results);
  if (cache_changed) save(settings, kept);
  return progress;
}

}  // namespace

void LoudnessJob::restart(LibraryState& state, LoudnessSettings settings,
                          std::vector<SongToMeasure> songs, std::uint64_t generation) {
  const std::lock_guard lock(mutex_);
  thread_ = {};  // stops and joins the job before
  thread_ = std::jthread([this, &state, settings = std::move(settings), songs = std::move(songs),
                          generation](std::stop_token stop) mutable {
    // An exception is logged and leaves progress_ as it was.
    try {
      const LoudnessProgress progress = run_job(stop, state, settings, std::move(songs), generation);
      // Runs that only reused cached figures log nothing.
      if (progress.measured > 0 || progress.failed > 0) {
        common::log_line("loudness measured for " + std::to_string(progress.measured) + " files (" +
                         std::to_string(progress.cached) + " from the cache, " +
                         std::to_string(progress.failed) + " unmeasurable)");
      }
      const std::lock_guard progress_lock(progress_mutex_);
      progress_ = progress;
    } catch (const std::exception& error) {
      common::log_line(std::string("the loudness job failed: ") + error.what());
    }
  });
}

// Assigning an empty jthread requests a stop on the old thread and joins it.
void LoudnessJob::stop() {
  const std::lock_guard lock(mutex_);
  thread_ = {};
}

// Holding mutex_ while joining makes restart and stop wait; after a join, it gives the counts the
// last finished job stored.
LoudnessProgress LoudnessJob::wait() {
  const std::lock_guard lock(mutex_);
  if (thread_.joinable()) thread_.join();
  const std::lock_guard progress_lock(progress_mutex_);
  return progress_;
}

std::pair<std::vector<SongToMeasure>, std::uint64_t> songs_without_gain(const LibraryState& state) {
  std::pair<std::vector<SongToMeasure>, std::uint64_t> found;
  // The shared list lock is held for the whole scan, while library_mutex covers only the
  // generation read.
  const std::shared_lock lists_lock(state.lists_mutex);
  {
    const std::lock_guard lock(state.library_mutex);
    found.second = state.library.generation;
  }
  const std::vector<LocalSong>& library_songs = state.library.songs;
  for (std::size_t i = 0; i < library_songs.size(); ++i) {
    const ReplayGain& gain = library_songs[i].replay_gain;
    // A song with either a track or an album gain is left out; positions are narrowed to 32 bits.
    if (!gain.track_gain && !gain.album_gain) found.first.push_back({static_cast<std::uint32_t>(i)});
  }
  return found;
}

}  // namespace local_server
