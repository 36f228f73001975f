/*
 * Reads the tags of a list of files in parallel: workers claim indexes from one atomic counter and
 * each result goes to the slot of its index, while read_one reuses an entry of the previous index
 * whose key and stamp match.
 */
#include "local_server/file_reading.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "common/log.hpp"

namespace local_server {
namespace {

IndexedFile read_one(const FileToRead& file, TagIndex& known, bool& read) {
  // Only this file has this key, so no other thread touches the entry.
  if (const auto entry = known.find(file.index_key);
      entry != known.end() && entry->second.stamp == file.stamp) {
    // The entry is moved out, so known keeps a moved-from value under that key.
    return std::move(entry->second);
  }
  // Set before read_tags runs, so a file whose reading throws still counts in tags_read.
  read = true;
  return IndexedFile{.stamp = file.stamp, .tags = read_tags(file.path)};
}

}  // namespace

ReadFiles read_files(const std::vector<FileToRead>& files, TagIndex& known,
                     unsigned threads) {
  if (threads == 0) threads = std::max(1U, std::thread::hardware_concurrency());
  ReadFiles result;
  if (files.empty()) return result;
  result.files.resize(files.size());
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> tags_read{0};
  // Each worker takes the next file not yet taken and writes only its slot.
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
      bool read = false;
      try {
        result.files[i] = read_one(files[i], known, read);
      } catch (const std::exception& error) {
        common::log_line("cannot read " + files[i].path + ": " + error.what());
      }
      if (read) tags_read.fetch_add(1, std::memory_order_relaxed);
    }
  };
  // min is at least 1 because files is not empty, so the subtraction cannot wrap: 8 threads and 3
  // files give 2 helpers plus the calling thread.
  const unsigned helpers = static_cast<unsigned>(std::min<std::size_t>(threads, files.size())) - 1;
  {
    std::vector<std::jthread> workers;
    workers.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i) workers.emplace_back(work);
    // The jthreads join at the end of this block, so every slot and tags_read are final before
    // they are returned; a slot whose reading threw stays empty.
    work();
  }
  result.tags_read = tags_read;
  return result;
}

}  // namespace local_server
