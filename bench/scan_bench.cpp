// Scan benchmark: times the library scan against a bare walk that only opens every audio file
// with TagLib (one thread) and a walk that only lists the folders, and reports the peak resident
// memory of each. The scan is timed on one thread without an index, on every core without an
// index (a first scan, which writes the index) and on every core with that index (a restart
// rescan of an unchanged library). Every measurement runs in a child process of its own, so that
// its peak memory is its own. Prints figures; asserts nothing.
//
//   jl-scan-bench LIBRARY [--runs N] [--video-cache DIR] [--no-one-thread]
//
// --no-one-thread leaves out the two single-threaded measurements (the bare TagLib walk and the
// one-thread scan), which take minutes on a large library; ratios to the bare walk are then not
// printed.
//
// Without --video-cache the scan probes no video; with it, videos are probed (and remuxed into DIR
// when needed: the first run pays for the remuxes, later runs reuse them), and the peak memory
// then includes that of ffprobe and ffmpeg, which the scan waits for.
#include <sys/resource.h>
#include <sys/wait.h>
#include <taglib/fileref.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/text.hpp"
#include "local_server/directory_walk.hpp"
#include "local_server/library.hpp"

namespace {

namespace fs = std::filesystem;

// The audio extensions the scan reads.
constexpr std::array<std::string_view, 12> audio_extensions = {
    "mp3", "flac", "m4a", "aac", "ogg", "oga", "opus", "wav", "aiff", "aif", "wma", "m4b"};

struct Options {
  fs::path library;
  int runs = 2;
  std::optional<fs::path> video_cache;
  bool one_thread = true;  // measure the bare walk and the one-thread scan
  fs::path index_file;  // in a scratch folder of this run
};

struct Result {
  double seconds = 0;
  double cpu_seconds = 0;  // user + system time of the whole child process
  double peak_mb = 0;
  std::string figures;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool is_audio(const fs::path& path) {
  const std::string extension = path.extension().string();
  if (extension.size() < 2) return false;
  return std::ranges::find(audio_extensions, common::ascii_lower(extension.substr(1))) !=
         audio_extensions.end();
}

// Opens every audio file under the library with TagLib (tags and audio properties), nothing else.
std::string bare_walk(const Options& options, double& seconds) {
  const auto start = std::chrono::steady_clock::now();
  std::size_t files = 0;
  std::size_t opened = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator
           entry(options.library, fs::directory_options::skip_permission_denied, error),
       end;
       !error && entry != end; entry.increment(error)) {
    std::error_code ignored;
    if (!entry->is_regular_file(ignored) || entry->is_symlink(ignored) || !is_audio(entry->path()))
      continue;
    ++files;
    TagLib::FileRef file(entry->path().c_str(), true, TagLib::AudioProperties::Average);
    if (!file.isNull()) ++opened;
  }
  seconds = seconds_since(start);
  char line[160];
  std::snprintf(line, sizeof line, "%zu audio files (%zu opened), %.0f files/s", files, opened,
                static_cast<double>(files) / seconds);
  return line;
}

// Lists every folder under the library and counts its audio files; reads no file.
std::string walk_only(const Options& options, double& seconds) {
  const auto start = std::chrono::steady_clock::now();
  std::size_t files = 0;
  local_server::walk_files(
      options.library, options.library, [](const local_server::WalkedDirectory&) {},
      [&](const local_server::WalkedDirectory&, const local_server::DirectoryEntry& entry) {
        if (is_audio(entry.name)) ++files;
      });
  seconds = seconds_since(start);
  return std::to_string(files) + " audio files listed";
}

struct ScanKind {
  unsigned threads;  // 0: one per core
  bool with_index;
};

std::string real_scan(const Options& options, ScanKind kind, double& seconds) {
  auto state = std::make_shared<local_server::LibraryState>();
  state->video_cache_dir = options.video_cache;
  state->scan_config.threads = kind.threads;
  if (kind.with_index) state->scan_config.index_file = options.index_file;
  const auto start = std::chrono::steady_clock::now();
  if (!local_server::start_scan(state, options.library.string())) return "the scan did not start";
  local_server::wait_for_scan(*state);
  seconds = seconds_since(start);
  const std::lock_guard lock(state->library_mutex);
  const local_server::Library& library = state->library;
  char line[200];
  std::snprintf(line, sizeof line, "%zu songs, %.0f songs/s, %zu albums, %zu artists, %zu videos%s",
                library.songs.size(), static_cast<double>(library.songs.size()) / seconds,
                library.albums.size(), library.artists.size(), library.videos.size(),
                library.error ? (" (error: " + *library.error + ")").c_str() : "");
  return line;
}

// Runs measure in a child process and collects its figures and peak resident memory.
Result in_child(const std::function<std::string(const Options&, double&)>& measure,
                const Options& options) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    double seconds = 0;
    const std::string figures = measure(options, seconds);
    const std::string message = std::to_string(seconds) + "\n" + figures;
    [[maybe_unused]] const ssize_t written = ::write(fds[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Result result;
  const std::size_t newline = message.find('\n');
  if (newline == std::string::npos) {
    result.figures = "the measurement failed";
    return result;
  }
  result.seconds = std::strtod(message.c_str(), nullptr);
  result.figures = message.substr(newline + 1);
  result.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  const auto to_seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
  };
  result.cpu_seconds = to_seconds(usage.ru_utime) + to_seconds(usage.ru_stime);
  return result;
}

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--runs" && i + 1 < argc) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--video-cache" && i + 1 < argc) {
      options.video_cache = fs::absolute(argv[++i]);
    } else if (argument == "--no-one-thread") {
      options.one_thread = false;
    } else if (options.library.empty() && !argument.starts_with("--")) {
      options.library = argument;
    } else {
      return std::nullopt;
    }
  }
  if (options.library.empty()) return std::nullopt;
  return options;
}

struct Figure {
  const char* name;
  std::function<std::string(const Options&, double&)> measure;
  bool one_thread = false;
  double best = std::numeric_limits<double>::max();
  double best_cpu = std::numeric_limits<double>::max();
  double worst_peak_mb = 0;
};

std::function<std::string(const Options&, double&)> scan_of(ScanKind kind) {
  return [kind](const Options& options, double& seconds) {
    return real_scan(options, kind, seconds);
  };
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: %s LIBRARY [--runs N] [--video-cache DIR] [--no-one-thread]\n",
                 argv[0]);
    return 2;
  }
  char scratch[] = "/tmp/jl-scan-bench-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 1;
  options->index_file = fs::path(scratch) / "library-index";
  std::printf("library: %s%s\n", options->library.c_str(),
              options->video_cache ? (", video cache: " + options->video_cache->string()).c_str()
                                   : " (no video cache: videos are not probed)");
  // In this order: the first scan writes the index the restart rescan reads.
  std::array<Figure, 5> figures = {{
      {"bare TagLib walk", bare_walk, true},
      {"walk only", walk_only},
      {"scan, 1 thread", scan_of({.threads = 1, .with_index = false}), true},
      {"first scan", scan_of({.threads = 0, .with_index = true})},
      {"restart rescan", scan_of({.threads = 0, .with_index = true})},
  }};
  for (int run = 1; run <= options->runs; ++run) {
    std::error_code ignored;
    fs::remove(options->index_file, ignored);
    for (Figure& figure : figures) {
      if (!options->one_thread && figure.one_thread) continue;
      const Result result = in_child(figure.measure, *options);
      std::printf("run %d  %-16s %6.2f s  cpu %6.2f s  peak %6.1f MB  %s\n", run, figure.name,
                  result.seconds, result.cpu_seconds, result.peak_mb, result.figures.c_str());
      std::fflush(stdout);
      figure.best = std::min(figure.best, result.seconds);
      figure.best_cpu = std::min(figure.best_cpu, result.cpu_seconds);
      figure.worst_peak_mb = std::max(figure.worst_peak_mb, result.peak_mb);
    }
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  const Figure& bare = figures[0];
  const Figure& walk = figures[1];
  std::printf("\nbest of %d runs (peak: the highest)\n", options->runs);
  for (const Figure& figure : figures) {
    if (!options->one_thread && figure.one_thread) continue;
    std::printf("%-16s %6.2f s  cpu %6.2f s  peak %6.1f MB", figure.name, figure.best,
                figure.best_cpu, figure.worst_peak_mb);
    if (options->one_thread) std::printf("  %5.2fx the bare walk", figure.best / bare.best);
    std::printf("  %6.1fx walk only  cpu %5.1fx walk only\n", figure.best / walk.best,
                figure.best_cpu / walk.best_cpu);
  }
  return 0;
}
