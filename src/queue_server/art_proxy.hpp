// Cover art for guests' phones and the kiosk: local covers fetched from the local library server
// over loopback, Navidrome covers fetched with token authentication, both through the caches.
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "queue_server/art_cache.hpp"
#include "queue_server/queue_server.hpp"

namespace queue_server {

inline constexpr std::string_view local_art_prefix = "/art/local/";
inline constexpr std::string_view navidrome_art_prefix = "/art/nd/";

// What a cover request needs, copied out of the server for one request.
struct ArtSources {
  LocalLink local;
  std::optional<NavConfig> navidrome;
  std::optional<DiskCache> disk;            // Navidrome covers only
  std::chrono::milliseconds timeout{5000};  // for each fetch from a source
};

// The image type its first bytes show (PNG, JPEG, GIF, WebP, BMP), else fallback.
std::string sniff_image_type(std::string_view bytes, std::string_view fallback);
// The requested edge length of a Navidrome cover: an unsigned 32-bit decimal number clamped to
// 50 ... 2048; 300 when missing or not such a number.
std::uint32_t cover_size(std::optional<std::string_view> parameter);

// id as it stands in the request path, never decoded.
std::expected<SharedImage, std::string> local_cover(ArtCache& cache, const ArtSources& sources,
                                                    std::string_view id);
std::expected<SharedImage, std::string> navidrome_cover(ArtCache& cache, const ArtSources& sources,
                                                        std::string_view id, std::uint32_t size);
// Empties both caches: {"disk": files deleted, "memory": entries dropped, "ok": true}.
common::json clear_covers(ArtCache& cache, const std::optional<std::filesystem::path>& disk_dir);

// GET "/art/local/<id>", GET "/art/nd/<id>?size=<n>" and POST "/art/clear".
RouteResult get_local_art(QueueServer& server, const GuestRequest& request);
RouteResult get_navidrome_art(QueueServer& server, const GuestRequest& request);
RouteResult post_art_clear(QueueServer& server, const GuestRequest& request);

}  // namespace queue_server
