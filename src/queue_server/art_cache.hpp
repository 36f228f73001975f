// The cover art caches: a small memory cache for both sources, evicted by insertion order, and a
// disk directory of Navidrome covers kept under a byte budget by modification time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace queue_server {

struct ArtImage {
  std::string content_type;
  std::string bytes;
};
using SharedImage = std::shared_ptr<const ArtImage>;

struct ArtCache {
  static constexpr std::size_t capacity = 128;
  // Bytes of images held at once; an image over an eighth of it is served but not kept.
  static constexpr std::size_t byte_budget = 64 * 1024 * 1024;
  static constexpr std::size_t max_entry_bytes = byte_budget / 8;

  // Lock order: images_mutex, then order_mutex. Reads take images_mutex only.
  std::mutex images_mutex;
  std::unordered_map<std::string, SharedImage> images;  // guarded by images_mutex
  std::size_t bytes = 0;                                 // of the images held; guarded by images_mutex
  std::mutex order_mutex;
  std::deque<std::string> order;  // keys of images, oldest insertion first; guarded by order_mutex
};

SharedImage cached_image(ArtCache& cache, const std::string& key);
// Stores the image, first dropping the oldest insertions beyond the capacity or the byte budget;
// a key stored again moves to the end of the order. Reads never change the order. An image over
// max_entry_bytes is not stored.
void cache_image(ArtCache& cache, const std::string& key, SharedImage image);
// Drops every entry and returns how many there were.
std::size_t clear_memory(ArtCache& cache);

struct DiskCache {
  std::filesystem::path dir;
  std::uint64_t budget = 0;  // bytes of regular files the directory may hold after a write
};

// The bytes of the key's file, when it exists and is not empty.
std::optional<std::string> read_disk_entry(const std::filesystem::path& dir, const std::string& key);
// Writes the key's file through a temporary file and a rename, then deletes the files with the
// oldest modification times until the directory is within its budget. Failures are logged only.
void write_disk_entry(const DiskCache& disk, const std::string& key, std::string_view bytes);
// Deletes every ".img" and ".tmp" file in dir and returns how many were deleted.
std::size_t clear_disk(const std::filesystem::path& dir);

}  // namespace queue_server
