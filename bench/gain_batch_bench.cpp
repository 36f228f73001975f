// What one batch of loudness results costs a serving library: the loudness job puts its results
// into the library every 30 s while it measures a large untagged library, so this cost recurs for
// as long as that takes. Prints figures; asserts nothing.
//
//   jl-gain-batch-bench LIBRARY [--batches N] [--songs N]
//
// Serves LIBRARY with the local library server (its folder watched, as the kiosk does), then
// makes N batches (default 5) of --songs results each (default 100): each a job run whose songs
// are all in a prepared cache, so it applies one batch and measures nothing. After each batch it
// times the next browse answer (getAlbum), then waits 2 s, and counts the process's own CPU time
// from the batch to the end of the wait, against the same wait without a batch.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "http/client.hpp"
#include "local_server/library.hpp"
#include "local_server/local_server.hpp"
#include "local_server/loudness_cache.hpp"
#include "local_server/loudness_job.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double process_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return 1e3 * static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Figures {
  double apply_ms = 0;   // the job run that applies the batch
  double answer_ms = 0;  // the first getAlbum after it
  double cpu_ms = 0;     // the process, from the batch to the end of the wait
};

class Bench {
 public:
  Bench(std::shared_ptr<local_server::LocalServer> server, std::string album_id, fs::path cache)
      : server_(std::move(server)), album_id_(std::move(album_id)), cache_(std::move(cache)) {}

  // One getAlbum answer, timed.
  double answer_ms() const {
    const auto started = Clock::now();
    const auto reply = http::get("http://127.0.0.1:" + std::to_string(server_->port()) +
                                     "/rest/getAlbum?u=local&f=json&id=" + album_id_, {});
    if (!reply || reply->status != 200) std::fprintf(stderr, "getAlbum failed\n");
    return milliseconds_since(started);
  }

  // The process's CPU time over an answer and the wait, without a batch.
  double idle_cpu_ms() const {
    const double cpu = process_cpu_ms();
    answer_ms();
    std::this_thread::sleep_for(2s);
    return process_cpu_ms() - cpu;
  }

  Figures batch(const std::vector<local_server::SongToMeasure>& songs, std::uint64_t generation) {
    local_server::LibraryState& state = *server_->library();
    local_server::LoudnessCache prepared;
    for (const auto& song : songs) {
      const std::string& path = state.paths.at(state.library.songs.at(song.position).id);
      if (const auto stamp = local_server::stamp_of(path)) {
        prepared.emplace(path, local_server::MeasuredFile{.stamp = *stamp, .measured = {{-3.5F, 0.5F}}});
      }
    }
    if (!local_server::save_loudness_cache(cache_, prepared)) std::fprintf(stderr, "cannot write the cache\n");
    Figures figures;
    const double cpu = process_cpu_ms();
    const auto started = Clock::now();
    state.loudness_job.restart(state, {.ffmpeg = "false", .cache_file = cache_}, songs, generation);
    state.loudness_job.wait();
    figures.apply_ms = milliseconds_since(started);
    figures.answer_ms = answer_ms();
    std::this_thread::sleep_for(2s);
    figures.cpu_ms = process_cpu_ms() - cpu;
    return figures;
  }

 private:
  std::shared_ptr<local_server::LocalServer> server_;
  std::string album_id_;
  fs::path cache_;
};

std::string first_album_id(const local_server::LibraryState& state) {
  const std::lock_guard lock(state.library_mutex);
  return state.library.albums.empty() ? "" : state.library.albums.front().id;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: jl-gain-batch-bench LIBRARY [--batches N] [--songs N]\n");
    return 2;
  }
  const fs::path library = argv[1];
  std::size_t batches = 5;
  std::size_t per_batch = 100;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--batches") batches = std::strtoul(argv[i + 1], nullptr, 10);
    else if (option == "--songs") per_batch = std::strtoul(argv[i + 1], nullptr, 10);
  }

  auto server = local_server::LocalServer::start("127.0.0.1", 0);
  if (!server) return 1;
  (*server)->watch_library();
  local_server::LibraryState& state = *(*server)->library();
  if (!local_server::start_scan((*server)->library(), library.string())) return 1;
  local_server::wait_for_scan(state);
  std::this_thread::sleep_for(1s);  // the watch takes up the library

  auto [songs, generation] = local_server::songs_without_gain(state);
  if (songs.size() < batches * per_batch) {
    std::fprintf(stderr, "%zu songs without loudness tags: too few for %zu batches of %zu\n", songs.size(),
                 batches, per_batch);
    return 1;
  }
  const fs::path cache = fs::temp_directory_path() / ("jl-gain-batch-bench-" + std::to_string(::getpid()));
  Bench bench(*server, first_album_id(state), cache);
  std::printf("library %s: %zu songs without loudness tags; %zu batches of %zu results\n", library.c_str(),
              songs.size(), batches, per_batch);
  const double first_answer_ms = bench.answer_ms();  // builds the browse index
  std::printf("getAlbum before any batch: %.1f ms (the index built), then %.1f ms\n", first_answer_ms,
              bench.answer_ms());
  const double idle_cpu = bench.idle_cpu_ms();
  std::printf("process CPU over one answer and 2 s without a batch: %.1f ms\n", idle_cpu);

  Figures total;
  for (std::size_t b = 0; b < batches; ++b) {
    const std::vector<local_server::SongToMeasure> batch(songs.begin() + static_cast<std::ptrdiff_t>(b * per_batch),
                                                         songs.begin() + static_cast<std::ptrdiff_t>((b + 1) * per_batch));
    generation = local_server::songs_without_gain(state).second;
    const Figures figures = bench.batch(batch, generation);
    std::printf("batch %zu: applied in %.1f ms, next getAlbum %.1f ms, process CPU %.1f ms (%.1f over idle)\n", b + 1,
                figures.apply_ms, figures.answer_ms, figures.cpu_ms, figures.cpu_ms - idle_cpu);
    total.apply_ms += figures.apply_ms;
    total.answer_ms += figures.answer_ms;
    total.cpu_ms += figures.cpu_ms - idle_cpu;
  }
  const auto n = static_cast<double>(batches);
  std::printf("mean per batch: applied in %.1f ms, next getAlbum %.1f ms, process CPU over idle %.1f ms\n",
              total.apply_ms / n, total.answer_ms / n, total.cpu_ms / n);
  fs::remove(cache);
  return 0;
}
