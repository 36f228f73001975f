// The background job that gives songs without loudness tags a measured track gain: after each
// scan it takes the cached figures of unchanged files, then measures the others with ffmpeg one
// file at a time, at idle CPU and I/O priority so that browsing and playback never wait for it.
// Results reach the library in batches (each batch is a new library generation) and the cache
// file after each batch, so a restart measures only what was left.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace local_server {

struct LibraryState;

struct LoudnessSettings {
  std::string ffmpeg = "ffmpeg";
  std::filesystem::path cache_file;
  std::chrono::milliseconds batch_interval = std::chrono::seconds(30);
};

// A song to measure, by its position in the library's song list. Its id and file are looked up
// when the job comes to it: at a hundred thousand songs, copies of them would weigh tens of
// megabytes for the hours the job runs.
struct SongToMeasure {
  std::uint32_t position = 0;
};

struct LoudnessProgress {
  std::size_t measured = 0;  // by ffmpeg in this run
  std::size_t cached = 0;    // taken from the cache
  std::size_t failed = 0;    // ffmpeg could not measure (now or before)
};

class LoudnessJob {
 public:
  LoudnessJob() = default;
  LoudnessJob(const LoudnessJob&) = delete;
  LoudnessJob& operator=(const LoudnessJob&) = delete;
  ~LoudnessJob() { stop(); }

  // Stops the running job (killing its ffmpeg) and starts one over songs of the library of
  // state at generation. The state must outlive the job (it is a member of the state).
  void restart(LibraryState& state, LoudnessSettings settings, std::vector<SongToMeasure> songs,
               std::uint64_t generation);
  // Stops the running job and waits for it.
  void stop();
  // Waits until the running job has finished (tests and benchmarks); gives its counts.
  LoudnessProgress wait();

 private:
  std::mutex mutex_;
  std::jthread thread_;  // guarded by mutex_; the thread never takes mutex_
  std::mutex progress_mutex_;
  LoudnessProgress progress_;  // guarded by progress_mutex_; written when the thread ends
};

// The songs of state's current library that have no loudness values, with the generation they
// belong to.
std::pair<std::vector<SongToMeasure>, std::uint64_t> songs_without_gain(const LibraryState& state);

}  // namespace local_server
