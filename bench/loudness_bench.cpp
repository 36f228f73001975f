// Loudness job benchmark: how fast the background job measures songs without loudness tags, and
// how much CPU it takes, alone and while a song plays. "Playing" is an ffmpeg that decodes one of
// the library's songs in real time (-re) at normal priority, as the kiosk's player would; its lag
// behind real time shows whether the job ever delays playback. Prints figures; asserts nothing.
//
//   jl-loudness-bench LIBRARY [--files N]
//
// Scans LIBRARY once (no index, no cache), then runs the job twice over the first N songs
// without loudness tags (default 40), each time with an empty cache: alone, then beside the
// playing song.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "local_server/library.hpp"
#include "local_server/loudness_job.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double children_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct JobRun {
  std::size_t files = 0;
  double seconds = 0;
  double cpu_seconds = 0;
};

JobRun run_job(local_server::LibraryState& state, const std::vector<local_server::SongToMeasure>& songs,
               std::uint64_t generation, const fs::path& cache) {
  fs::remove(cache);
  const double cpu_before = children_cpu_seconds();
  const auto started = Clock::now();
  state.loudness_job.restart(state, {.ffmpeg = "ffmpeg", .cache_file = cache}, songs, generation);
  const local_server::LoudnessProgress progress = state.loudness_job.wait();
  return {.files = progress.measured + progress.failed,
          .seconds = seconds_since(started),
          .cpu_seconds = children_cpu_seconds() - cpu_before};
}

void print(const char* name, const JobRun& run) {
  std::printf("%-22s %4zu files in %6.1f s: %6.2f files/s, CPU %5.1f%% of one core (%.1f s)\n", name,
              run.files, run.seconds, static_cast<double>(run.files) / run.seconds,
              100 * run.cpu_seconds / run.seconds, run.cpu_seconds);
}

// Decodes the file in real time until killed; the process id.
pid_t start_playing(const std::string& file) {
  const std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "quiet", "-re",
                                         "-stream_loop", "-1", "-i", "file:" + file, "-vn",
                                         "-f", "null", "-"};
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

// Stops the player; its CPU seconds.
double stop_playing(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: jl-loudness-bench LIBRARY [--files N]\n");
    return 2;
  }
  const fs::path library = argv[1];
  std::size_t limit = 40;
  if (argc >= 4 && std::string(argv[2]) == "--files") limit = std::strtoul(argv[3], nullptr, 10);

  const auto state = std::make_shared<local_server::LibraryState>();
  if (!local_server::start_scan(state, library.string())) return 1;
  local_server::wait_for_scan(*state);
  auto [songs, generation] = local_server::songs_without_gain(*state);
  if (songs.empty()) {
    std::fprintf(stderr, "no songs without loudness tags in %s\n", library.c_str());
    return 1;
  }
  if (songs.size() > limit) songs.resize(limit);
  std::printf("library %s, %zu songs to measure, %u cores\n", library.c_str(), songs.size(),
              std::thread::hardware_concurrency());
  const fs::path cache = fs::temp_directory_path() / ("jl-loudness-bench-" + std::to_string(::getpid()));

  print("job alone", run_job(*state, songs, generation, cache));
  // A rescan by the folder watch would make a new generation: the job works on the current one.
  generation = local_server::songs_without_gain(*state).second;

  const pid_t player = start_playing(state->paths.at(state->library.songs.at(songs.front().position).id));
  if (player < 0) return 1;
  const auto playing_since = Clock::now();
  const JobRun beside = run_job(*state, songs, generation, cache);
  const double played = seconds_since(playing_since);
  const double player_cpu = stop_playing(player);
  print("job while a song plays", beside);
  std::printf("%-22s %6.1f s of real time, CPU %5.1f%% of one core\n", "the playing song", played,
              100 * player_cpu / played);
  fs::remove(cache);
  return 0;
}
