/*
 * Keeps cover images in two tiers. In memory, cache_image takes both mutexes in the documented
 * order and evicts from the front of order until the count and the byte total leave room, while
 * cached_image locks images_mutex only. On disk, each entry is named by the MD5 of its key,
 * written as .tmp and renamed to .img. After each write, the directory is trimmed to its budget,
 * oldest modification time first.
 */
#include "queue_server/art_cache.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <expected>
#include <system_error>
#include <vector>

#include "common/files.hpp"
#include "common/log.hpp"
#include "queue_server/md5.hpp"

namespace queue_server {
namespace {

namespace fs = std::filesystem;

// "<md5 of the key>.img" for an entry, ".tmp" while it is being written.
fs::path entry_path(const fs::path& dir, const std::string& key, const char* extension) {
  // Both extensions come from the same hash, so the rename in write_disk_entry lands on the name
  // read_disk_entry opens.
  return dir / (md5_hex(key) + extension);
}

std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::expected<void, std::string> write_whole_file(const fs::path& path, std::string_view bytes) {
  // "wb" truncates a temporary file left by an earlier attempt.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return std::unexpected(errno_text());
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return std::unexpected(errno_text());
  }
  // release hands the file to an explicit fclose so its result is checked; the deleter closes it
  // only on the earlier returns.
  if (std::fclose(file.release()) != 0) return std::unexpected(errno_text());
  return {};
}

struct CachedFile {
  fs::path path;
  fs::file_time_type modified;
  std::uint64_t size = 0;
};

// Every regular file in dir whose modification time and size can be read.
std::vector<CachedFile> list_files(const fs::path& dir) {
  std::vector<CachedFile> files;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code entry_error;
    // Files whose type, time or size cannot be read are skipped, so they are never counted or
    // evicted.
    if (!it->is_regular_file(entry_error)) continue;
    const fs::file_time_type modified = it->last_write_time(entry_error);
    if (entry_error) continue;
    const std::uintmax_t size = it->file_size(entry_error);
    if (entry_error) continue;
    files.push_back({it->path(), modified, size});
  }
  return files;
}

// Deletes files from the oldest modification time on until the total is within the budget. A
// file that cannot be deleted still counts.
void evict_over_budget(const DiskCache& disk) {
  std::vector<CachedFile> files = list_files(disk.dir);
  std::uint64_t total = 0;
  for (const CachedFile& file : files) total += file.size;
  // Example: budget 100 and files of 60 (oldest), 30 and 40 give 130; deleting the 60 leaves 70,
  // and the loop stops.
  if (total <= disk.budget) return;
  std::ranges::sort(files, {}, &CachedFile::modified);
  for (const CachedFile& file : files) {
    if (total <= disk.budget) break;
    std::error_code error;
    // A failed removal leaves the total unchanged, so the loop goes on to newer files.
    if (fs::remove(file.path, error)) total -= file.size;
  }
}

}  // namespace

SharedImage cached_image(ArtCache& cache, const std::string& key) {
  const std::lock_guard lock(cache.images_mutex);
  const auto found = cache.images.find(key);
  // The shared pointer keeps the image alive for the caller even if it is evicted afterwards.
  return found == cache.images.end() ? nullptr : found->second;
}

void cache_image(ArtCache& cache, const std::string& key, SharedImage image) {
  // Null images and images over 8 MiB are not stored.
  if (!image || image->bytes.size() > ArtCache::max_entry_bytes) return;
  const std::lock_guard images_lock(cache.images_mutex);
  const std::lock_guard order_lock(cache.order_mutex);
  const auto drop = [&](const std::string& dropped) {
    const auto found = cache.images.find(dropped);
    if (found == cache.images.end()) return;
    cache.bytes -= found->second->bytes.size();
    cache.images.erase(found);
  };
  // The old copy is dropped before the room check, so a stored-again key counts its bytes once and
  // moves to the back of the order.
  if (cache.images.contains(key)) {
    drop(key);
    std::erase(cache.order, key);
  }
  // Example: with 128 images held, one is evicted to leave 127 before the insert. Emptying the
  // order always makes room, since an image passing the size check fits the budget.
  while (!cache.order.empty() && (cache.images.size() >= ArtCache::capacity ||
                                  cache.bytes + image->bytes.size() > ArtCache::byte_budget)) {
    // drop ignores a key no longer in images.
    drop(cache.order.front());
    cache.order.pop_front();
  }
  cache.bytes += image->bytes.size();
  cache.images.insert_or_assign(key, std::move(image));
  cache.order.push_back(key);
}

std::size_t clear_memory(ArtCache& cache) {
  const std::lock_guard images_lock(cache.images_mutex);
  const std::lock_guard order_lock(cache.order_mutex);
  // Counted before the clear, for the return value.
  const std::size_t dropped = cache.images.size();
  cache.images.clear();
  cache.bytes = 0;
  cache.order.clear();
  return dropped;
}

std::optional<std::string> read_disk_entry(const fs::path& dir, const std::string& key) {
  std::optional<std::string> bytes = common::read_file(entry_path(dir, key, ".img"));
  // An empty file counts as no entry.
  if (!bytes || bytes->empty()) return std::nullopt;
  return bytes;
}

void write_disk_entry(const DiskCache& disk, const std::string& key, std::string_view bytes) {
  std::error_code error;
  // Ensured on every write, so a deleted directory is recreated.
  fs::create_directories(disk.dir, error);
  if (error) {
    common::log_line("art cache mkdir failed: " + error.message());
    return;
  }
  const fs::path temporary = entry_path(disk.dir, key, ".tmp");
  if (auto written = write_whole_file(temporary, bytes); !written) {
    common::log_line("art cache write failed: " + written.error());
    return;
  }
  // On POSIX, rename replaces an existing .img in one step, so a reader gets either the old bytes
  // or the new ones.
  fs::rename(temporary, entry_path(disk.dir, key, ".img"), error);
  if (error) {
    common::log_line("art cache rename failed: " + error.message());
    // The temporary file is not left behind after a failed rename.
    fs::remove(temporary, error);
    return;
  }
  // The new file counts toward the budget before eviction runs.
  evict_over_budget(disk);
}

std::size_t clear_disk(const fs::path& dir) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const fs::path extension = it->path().extension();
    // Only .img and .tmp files are deleted; other files in the directory stay.
    if (extension == ".img" || extension == ".tmp") entries.push_back(it->path());
  }
  std::size_t deleted = 0;
  for (const fs::path& entry : entries) {
    // Only successful removals are counted.
    if (fs::remove(entry, error)) ++deleted;
  }
  return deleted;
}

}  // namespace queue_server
