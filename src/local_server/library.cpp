/*
 * Turns the in-memory library into the JSON texts of the library endpoints, and waits for or lets
 * go of the scan thread. LibraryJsonWriter::next sends GET /library in pieces of about piece_size
 * bytes. The first piece takes the header fields and the generation under library_mutex. Every
 * piece holds lists_mutex shared while append_items walks list_ and item_ through songs, albums,
 * artists and videos. library_json joins those pieces into one string, while library_ids_json and
 * library_status_json build their smaller answers at once. stem_key gives a lower-cased key of a
 * path without its extension.
 */
#include "local_server/library.hpp"

#include <system_error>

#include "common/text.hpp"

namespace local_server {
namespace {

template <typename T>
common::ordered_json or_null(const std::optional<T>& value) {
  // An empty optional becomes JSON null, so the key is always written.
  return value ? common::ordered_json(*value) : common::ordered_json(nullptr);
}

common::ordered_json song_to_json(const LocalSong& song) {
  // cover_art is filled from album_id, since a song's art is its album's.
  return {{"id", song.id},
          {"title", song.title},
          {"artist", song.artist},
          {"artist_id", song.artist_id},
          {"album", song.album},
          {"album_id", song.album_id},
          {"cover_art", song.album_id},
          {"duration", or_null(song.duration)},
          {"track", or_null(song.track)},
          {"year", or_null(song.year)},
          {"genre", or_null(song.genre)},
          {"suffix", song.suffix},
          {"has_lyrics", song.has_lyrics}};
}

common::ordered_json album_to_json(const LocalAlbum& album) {
  return {{"id", album.id},
          {"name", album.name},
          {"artist", album.artist},
          {"artist_id", album.artist_id},
          {"song_count", album.song_count},
          {"duration", album.duration},
          {"year", or_null(album.year)},
          {"genre", or_null(album.genre)}};
}

common::ordered_json artist_to_json(const LocalArtist& artist) {
  return {{"id", artist.id},
          {"name", artist.name},
          {"album_count", artist.album_count},
          {"song_count", artist.song_count}};
}

common::ordered_json video_to_json(const LocalVideo& video) {
  return {{"id", video.id},
          {"title", video.title},
          {"artist", video.artist},
          {"album", or_null(video.album)},
          {"song_id", or_null(video.song_id)},
          {"cover_art", or_null(video.cover_art)},
          {"duration", or_null(video.duration)},
          {"suffix", video.suffix}};
}

// Appends the items from first on, each as one small JSON value (never a tree of the whole
// list), until text reaches size; gives the position after the last one written.
template <typename Item, typename Convert>
std::size_t append_list_items(std::string& text, std::size_t size, const std::vector<Item>& items,
                              std::size_t first, Convert convert) {
  // Resumes at first, so a list cut off by a full piece goes on in the next piece of the same
  // array.
  std::size_t i = first;
  // Size is checked before each item, so a piece can overrun size by one item: at 1,048,570 of
  // 1,048,576 bytes, one more whole item is still appended.
  for (; i < items.size() && text.size() < size; ++i) {
    // Comma before every item but the list's first, including the first item of a resumed call.
    if (i > 0) text.push_back(',');
    text.append(common::to_compact(convert(items[i])));
  }
  // E.g. 10 items, first 3, piece full after 5 written: returns 8, where the next call resumes.
  return i;
}

constexpr std::string_view list_names[] = {"songs", "albums", "artists", "videos"};
constexpr int list_count = 4;

std::uint64_t visible_count(const Library& library, std::size_t size) {
  // Counts show 0 while scanning, matching GET /library, whose lists are empty then.
  return library.scanning ? 0 : size;
}

}  // namespace

LibraryState::~LibraryState() {
  // The scan thread owns a reference to the state, so it may be the one destroying it.
  if (!scan_thread.joinable()) return;
  // A thread cannot join itself (std::thread::join throws), so when the last reference is dropped
  // on the scan thread it is detached instead.
  if (scan_thread.get_id() == std::this_thread::get_id()) {
    scan_thread.detach();
  } else {
    scan_thread.join();
  }
}

void wait_for_scan(LibraryState& state) {
  // Held so that two waiters never both try to join the same thread.
  const std::lock_guard lock(state.scan_thread_mutex);
  if (state.scan_thread.joinable() && state.scan_thread.get_id() != std::this_thread::get_id()) {
    state.scan_thread.join();
  }
}

std::expected<std::string, std::string> LibraryJsonWriter::next() {
  // Once the closing brace is out, list_ equals list_count and every further call gives "", which
  // ends the callers' loops.
  if (list_ == list_count) return std::string();
  // Held for the whole piece so that no scan installs other lists while its items are written.
  const std::shared_lock lists_lock(state_.lists_mutex);
  std::string piece;
  if (!started_) {
    // Taken after lists_mutex, the one order the state allows holding both.
    const std::lock_guard lock(state_.library_mutex);
    started_ = true;
    // Fixed at the first piece: a writer that began during a scan writes every list as [] even if
    // the scan ends meanwhile.
    scanning_ = state_.library.scanning;
    generation_ = state_.library.generation;
    piece.append(R"({"scanning":)").append(scanning_ ? "true" : "false");
    piece.append(R"(,"root":)").append(common::to_compact(or_null(state_.library.root)));
    piece.append(R"(,"error":)").append(common::to_compact(or_null(state_.library.error)));
    piece.append(",\"").append(list_names[0]).append("\":[");
  } else if (state_.library.generation != generation_) {
    return std::unexpected("the library changed while it was sent");
  }
  // Room for a full piece plus an eighth for the item that overruns it; a scanning answer is short
  // and needs none.
  if (!scanning_) piece.reserve(piece_size + piece_size / 8);
  while (list_ < list_count && piece.size() < piece_size) {
    // While scanning each list counts as done at once, giving "songs":[],"albums":[] and so on.
    const bool list_done = scanning_ || append_items(piece);
    // Piece full in mid-list: item_ keeps the place for the next call.
    if (!list_done) break;
    piece.push_back(']');
    item_ = 0;
    if (++list_ < list_count) {
      piece.append(",\"").append(list_names[list_]).append("\":[");
    } else {
      piece.push_back('}');
    }
  }
  return piece;
}

bool LibraryJsonWriter::append_items(std::string& piece) {
  const Library& lists = state_.library;
  const auto append = [&](const auto& items, auto convert) {
    item_ = append_list_items(piece, piece_size, items, item_, convert);
    return item_ == items.size();
  };
  switch (list_) {
    case 0: return append(lists.songs, song_to_json);
    case 1: return append(lists.albums, album_to_json);
    case 2: return append(lists.artists, artist_to_json);
    default: return append(lists.videos, video_to_json);
  }
}

std::string library_json(const LibraryState& state) {
  LibraryJsonWriter writer(state);
  std::string text;
  // Ends at the empty piece after the closing brace, or at the first error.
  for (auto piece = writer.next(); piece && !piece->empty(); piece = writer.next()) text.append(*piece);
  return text;
}

std::string library_ids_json(const LibraryState& state) {
  const std::shared_lock lists_lock(state.lists_mutex);
  const Library& lists = state.library;
  std::string text;
  // Ids are 16 hex digits, so an id takes its length plus quotes and comma.
  text.reserve(40 + (lists.songs.size() + lists.albums.size() + lists.artists.size()) * 19);
  const auto append_ids = [&text](std::string_view name, const auto& items) {
    // The first list opens the object; later ones are joined by a comma.
    text.append(text.empty() ? "{\"" : ",\"").append(name).append("\":[");
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) text.push_back(',');
      text.append(common::quoted_literal(items[i].id));
    }
    text.push_back(']');
  };
  append_ids("songs", lists.songs);
  append_ids("albums", lists.albums);
  append_ids("artists", lists.artists);
  text.push_back('}');
  return text;
}

// Reads library fields, so the caller holds library_mutex.
common::ordered_json library_status_json(const Library& library) {
  return {{"scanning", library.scanning},
          {"root", or_null(library.root)},
          {"error", or_null(library.error)},
          {"song_count", visible_count(library, library.songs.size())},
          {"album_count", visible_count(library, library.albums.size())},
          {"artist_count", visible_count(library, library.artists.size())},
          {"video_count", visible_count(library, library.videos.size())}};
}

std::string canonical_stem_key(const std::filesystem::path& canonical) {
  std::filesystem::path stem = canonical;
  // Only the last extension goes: "/m/Song.Live.flac" becomes "/m/Song.Live" before lower-casing.
  stem.replace_extension();
  return common::unicode_lower(common::lossy_utf8(stem.native()));
}

std::string stem_key(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  // When canonical fails (e.g. the file is gone) the path as given is keyed, so a key is always
  // made.
  return canonical_stem_key(error ? path : canonical);
}

}  // namespace local_server
