/*
 * Serialises a library's songs, albums, artists, art sources and song paths through FieldWriter
 * and reads them back with FieldReader. The layout is five counted sections in a fixed order: a
 * table of the texts songs share, songs that name those texts by place, albums, artists and art.
 * Optional fields of each item are announced by a flags byte written before it, and decoding fails
 * as a whole if any field, place or count does not fit or bytes are left over.
 */
#include "local_server/kept_library.hpp"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "local_server/binary_fields.hpp"

namespace local_server {
namespace {

// Which of a song's optional fields follow it.
enum SongFlags : std::uint8_t {
  has_duration = 1 << 0,
  has_track = 1 << 1,
  has_year = 1 << 2,
  has_genre = 1 << 3,
  // Lyrics are stored only as this bit; no field follows for them.
  has_lyrics = 1 << 4,
};

// Which of an album's or an art source's optional fields follow it.
enum OtherFlags : std::uint8_t {
  has_album_year = 1 << 0,
  has_album_genre = 1 << 1,
  has_folder_image = 1 << 2,
  has_embedded_art = 1 << 3,
};

std::uint8_t flags_of(const LocalSong& song) {
  std::uint8_t flags = 0;
  if (song.duration) flags |= has_duration;
  if (song.track) flags |= has_track;
  if (song.year) flags |= has_year;
  if (song.genre) flags |= has_genre;
  if (song.has_lyrics) flags |= has_lyrics;
  return flags;
}

// The texts songs share (artists, albums and their ids), each written once before the songs,
// which then name them by their place in this table.
class SharedTextTable {
 public:
  explicit SharedTextTable(const std::vector<LocalSong>& songs) {
    for (const LocalSong& song : songs) {
      for (const SharedText* text : shared_texts_of(song)) {
        // Texts are keyed by content, so equal texts in any role, say an artist and an album of
        // the same name, share one place; places follow first appearance in song order.
        if (places_.try_emplace(text->str(), static_cast<std::uint32_t>(texts_.size())).second) {
          texts_.push_back(text->str());
        }
      }
    }
  }
  static std::array<const SharedText*, 4> shared_texts_of(const LocalSong& song) {
    return {&song.artist, &song.artist_id, &song.album, &song.album_id};
  }
  void write(FieldWriter& out) const {
    out.number(static_cast<std::uint64_t>(texts_.size()));
    for (const std::string_view text : texts_) out.text(text);
  }
  // at() throws for a text not in the table; write_song only asks for texts of the songs the table
  // was built from.
  std::uint32_t place_of(const SharedText& text) const { return places_.at(text.str()); }

 private:
  std::unordered_map<std::string_view, std::uint32_t> places_;
  std::vector<std::string_view> texts_;
};

void write_song(FieldWriter& out, const SharedTextTable& table, const LocalSong& song,
                const std::string& path) {
  const std::uint8_t flags = flags_of(song);
  out.number(flags);
  out.text(song.id);
  out.text(song.title);
  // The four places go in the order shared_texts_of gives, artist, artist id, album, album id,
  // which read_song reads back in the same order.
  for (const SharedText* text : SharedTextTable::shared_texts_of(song)) out.number(table.place_of(*text));
  out.text(song.suffix);
  out.text(path);
  if (song.duration) out.number(*song.duration);
  if (song.track) out.number(*song.track);
  if (song.year) out.number(*song.year);
  if (song.genre) out.text(*song.genre);
  write_replay_gain(out, song.replay_gain);
}

bool read_shared_text(FieldReader& in, const std::vector<SharedText>& table, SharedText& text) {
  std::uint32_t place = 0;
  // A place beyond the table marks the bytes as damaged and fails the whole decode.
  if (!in.number(place) || place >= table.size()) return false;
  text = table[place];
  return true;
}

// The songs of an album come out sharing its texts, as the scan makes them.
bool read_song(FieldReader& in, const std::vector<SharedText>& table, LocalSong& song,
               PathsById& paths) {
  std::uint8_t flags = 0;
  std::string path;
  if (!in.number(flags) || !in.text(song.id) || !in.text(song.title)) return false;
  for (SharedText* text : {&song.artist, &song.artist_id, &song.album, &song.album_id}) {
    if (!read_shared_text(in, table, *text)) return false;
  }
  if (!in.text(song.suffix) || !in.text(path)) return false;
  // has_lyrics comes from the flag alone; each optional field is read only when its bit is set, in
  // the order write_song wrote them.
  song.has_lyrics = (flags & has_lyrics) != 0;
  if (!in.optional_number(flags & has_duration, song.duration) ||
      !in.optional_number(flags & has_track, song.track) ||
      !in.optional_number(flags & has_year, song.year) ||
      !in.optional_text(flags & has_genre, song.genre) || !read_replay_gain(in, song.replay_gain)) {
    return false;
  }
  // The path goes to paths by song id rather than into the song; a repeated id keeps the last path
  // read.
  paths.insert_or_assign(song.id, std::move(path));
  return true;
}

void write_album(FieldWriter& out, const LocalAlbum& album) {
  out.number(static_cast<std::uint8_t>((album.year ? has_album_year : 0) |
                                       (album.genre ? has_album_genre : 0)));
  // Album texts are written in full, not through the shared table, in the order read_album reads
  // them.
  for (const std::string* text : {&album.id, &album.name, &album.artist, &album.artist_id}) {
    out.text(*text);
  }
  out.number(album.song_count);
  out.number(album.duration);
  if (album.year) out.number(*album.year);
  if (album.genre) out.text(*album.genre);
}

bool read_album(FieldReader& in, LocalAlbum& album) {
  std::uint8_t flags = 0;
  return in.number(flags) && in.text(album.id) && in.text(album.name) && in.text(album.artist) &&
         in.text(album.artist_id) && in.number(album.song_count) && in.number(album.duration) &&
         in.optional_number(flags & has_album_year, album.year) &&
         in.optional_text(flags & has_album_genre, album.genre);
}

void write_artist(FieldWriter& out, const LocalArtist& artist) {
  out.text(artist.id);
  out.text(artist.name);
  out.number(artist.album_count);
  out.number(artist.song_count);
}

bool read_artist(FieldReader& in, LocalArtist& artist) {
  return in.text(artist.id) && in.text(artist.name) && in.number(artist.album_count) &&
         in.number(artist.song_count);
}

void write_art(FieldWriter& out, const std::string& id, const ArtSource& art) {
  out.number(static_cast<std::uint8_t>((art.folder_image ? has_folder_image : 0) |
                                       (art.embedded_art_song_id ? has_embedded_art : 0)));
  out.text(id);
  // The folder image is stored as its native path text and rebuilt as a path on reading.
  if (art.folder_image) out.text(art.folder_image->native());
  if (art.embedded_art_song_id) out.text(*art.embedded_art_song_id);
}

bool read_art(FieldReader& in, ArtById& art) {
  std::uint8_t flags = 0;
  std::string id;
  ArtSource source;
  if (!in.number(flags) || !in.text(id)) return false;
  if (flags & has_folder_image) {
    std::string_view image;
    if (!in.text(image)) return false;
    source.folder_image.emplace(image);
  }
  if (!in.optional_text(flags & has_embedded_art, source.embedded_art_song_id)) return false;
  // A repeated id replaces the earlier source.
  art.insert_or_assign(std::move(id), std::move(source));
  return true;
}

// A count, then each item.
template <typename Items, typename Write>
void write_all(FieldWriter& out, const Items& items, Write write) {
  out.number(static_cast<std::uint64_t>(items.size()));
  for (const auto& item : items) write(item);
}

// A count, then read_one that many times; room for at most one item per remaining byte is made
// first in each of lists.
template <typename ReadOne>
bool read_all(FieldReader& in, std::size_t bytes, ReadOne read_one, auto&... lists) {
  std::uint64_t count = 0;
  if (!in.number(count)) return false;
  (lists.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes))), ...);
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!read_one()) return false;
  }
  return true;
}

void write_kept_library(FieldWriter& out, const SharedTextTable& table, const Library& library,
                        const ArtById& art, const PathsById& paths) {
  table.write(out);
  // paths.at throws for a song without a path, so every song must have an entry in paths.
  write_all(out, library.songs,
            [&](const LocalSong& song) { write_song(out, table, song, paths.at(song.id)); });
  write_all(out, library.albums, [&](const LocalAlbum& album) { write_album(out, album); });
  write_all(out, library.artists, [&](const LocalArtist& artist) { write_artist(out, artist); });
  write_all(out, art, [&](const auto& entry) { write_art(out, entry.first, entry.second); });
}

}  // namespace

void append_kept_library(std::string& bytes, const Library& library, const ArtById& art,
                         const PathsById& paths) {
  const SharedTextTable table(library.songs);
  FieldWriter counter;
  write_kept_library(counter, table, library, art, paths);
  // The first pass, into a default FieldWriter, gives the size written, so bytes is reserved once
  // before the second pass appends the same fields after its existing content.
  bytes.reserve(bytes.size() + counter.written() + sizeof(std::uint64_t));  // and a checksum
  FieldWriter out(bytes);
  write_kept_library(out, table, library, art, paths);
}

std::optional<KeptLibrary> decode_kept_library(std::string_view bytes) {
  KeptLibrary kept;
  LibraryLists& lists = kept.lists;
  FieldReader in(bytes);
  std::vector<SharedText> table;
  // Sections are read in written order and && stops at the first failure; the table comes first
  // because songs refer to it by place, and at_end rejects trailing bytes.
  const bool whole =
      read_all(
          in, bytes.size(),
          [&] {
            std::string_view text;
            // The comma turns the emplace_back into true, so the lambda reports only whether the
            // text was read.
            return in.text(text) && (table.emplace_back(text), true);
          },
          table) &&
      read_all(
          in, bytes.size(),
          [&] { return read_song(in, table, lists.songs.emplace_back(), kept.paths); },
          lists.songs, kept.paths) &&
      read_all(in, bytes.size(), [&] { return read_album(in, lists.albums.emplace_back()); },
               lists.albums) &&
      read_all(in, bytes.size(), [&] { return read_artist(in, lists.artists.emplace_back()); },
               lists.artists) &&
      read_all(in, bytes.size(), [&] { return read_art(in, lists.art); }, lists.art) && in.at_end();
  // On failure the partly filled lists are dropped with kept, so nothing half-read is returned.
  if (!whole) return std::nullopt;
  return kept;
}

}  // namespace local_server
