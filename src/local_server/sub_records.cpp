/*
 * Prepares the compact Subsonic JSON of songs, albums and artists, and records the offsets where
 * per-request values are later spliced in. Songs and albums are written member by member in key
 * byte order; artists are printed from a JSON tree. "starred" and "created" keep their keys with
 * the value left out, while replayGain and song are left out entirely; each offset is stored on
 * the record. The matching append function copies the text in pieces around those offsets. Offsets
 * count from the start of the record's text, never from its head.
 */
#include "local_server/sub_records.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "common/text.hpp"
#include "local_server/browse.hpp"

namespace local_server {
namespace {

// A stand-in for the per-request value while an artist's text is made, found together with its
// key, where no text value can put it since quotes inside JSON strings are escaped.
constexpr double starred_marker = -0.125;
// Must match how to_compact prints starred_marker; cut_marker throws if the two ever differ.
constexpr std::string_view starred_key = R"("starred":-0.125)";

// Removes the marked value (keeping its key) and gives the position it leaves.
std::uint32_t cut_marker(std::string& text, std::string_view marked) {
  // For a 16-character marked value whose key part is 10 characters, the six characters of
  // "-0.125" are erased and the returned offset points right after the colon.
  const std::size_t at = text.find(marked);
  if (at == std::string::npos) throw std::logic_error("no marker in a prepared record");
  const std::size_t key_size = marked.find(':') + 1;
  text.erase(at + key_size, marked.size() - key_size);
  return static_cast<std::uint32_t>(at + key_size);
}

// Appends text as a JSON string, exactly as the JSON library writes it: most texts need no
// escapes and are copied as they are.
void append_quoted(std::string& out, std::string_view text) {
  // Only printable ASCII other than quote and backslash is copied unchanged; control bytes, DEL
  // and any non-ASCII byte go through quoted_literal.
  const bool plain = std::ranges::all_of(text, [](char c) { return c >= ' ' && c <= '~' && c != '"' && c != '\\'; });
  if (!plain) {
    out.append(common::quoted_literal(text));
    return;
  }
  out.push_back('"');
  out.append(text);
  out.push_back('"');
}

void append_quoted_or_null(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_quoted(out, *text);
  } else {
    out.append("null");
  }
}

template <typename Number>
void append_number(std::string& out, Number number) {
  char digits[24];
  // ptr marks the end of what to_chars wrote, so only the digits are appended.
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

template <typename Number>
void append_number(std::string& out, const std::optional<Number>& number) {
  if (number) {
    append_number(out, *number);
  } else {
    out.append("null");
  }
}

void append_bool(std::string& out, bool value) { out.append(value ? "true" : "false"); }

}  // namespace

SubRecord sub_song_record(const LocalSong& song, TextPool& texts) {
  // Written member by member in the JSON form's order (keys in byte order), without a JSON tree:
  // every song of a library is prepared on the way to its first answer.
  std::string text;
  text.reserve(320);
  text.append(R"({"album":)");
  append_quoted(text, song.album);
  text.append(R"(,"albumId":)");
  append_quoted(text, song.album_id);
  text.append(R"(,"artist":)");
  append_quoted(text, song.artist);
  text.append(R"(,"artistId":)");
  append_quoted(text, song.artist_id);
  text.append(R"(,"coverArt":)");
  append_quoted(text, song.album_id);
  text.push_back(',');
  // The shared head ends with its comma; text is then cleared and reused, so gain_at and
  // starred_at below are offsets into the second part only.
  SubRecord record{.head = texts.keep(text)};
  text.clear();
  text.append(R"("duration":)");
  append_number(text, song.duration);
  text.append(R"(,"genre":)");
  append_quoted_or_null(text, song.genre);
  text.append(R"(,"id":)");
  append_quoted(text, song.id);
  text.append(R"(,"isDir":false,"parent":)");
  append_quoted(text, song.album_id);
  text.append(R"(,"path":"",)");
  // replayGain sorts between "path" and "starred", so inserting it here keeps the keys in byte
  // order.
  record.gain_at = static_cast<std::uint32_t>(text.size());
  text.append(R"("starred":)");
  // The offset sits right after "starred":, where append_song writes true or false.
  record.starred_at = static_cast<std::uint32_t>(text.size());
  text.append(R"(,"suffix":)");
  append_quoted(text, song.suffix);
  text.append(R"(,"title":)");
  append_quoted(text, song.title);
  text.append(R"(,"track":)");
  append_number(text, song.track);
  text.append(R"(,"year":)");
  append_number(text, song.year);
  text.push_back('}');
  // The record keeps views into the pool, so the pool must outlive every record it holds.
  record.text = texts.copy(text);
  return record;
}

SubRecord sub_artist_record(const LocalArtist& artist, TextPool& texts) {
  common::json value = to_sub_artist(artist, false);
  // Setting the marker adds the "starred" key, so the library places it in key order; cut_marker
  // then recovers its position.
  value["starred"] = starred_marker;
  std::string text = common::to_compact(value);
  SubRecord record{.starred_at = cut_marker(text, starred_key)};
  record.text = texts.copy(text);
  return record;
}

SubRecord sub_album_record(const LocalAlbum& album, TextPool& texts) {
  std::string text;
  text.reserve(256);
  text.append(R"({"artist":)");
  append_quoted(text, album.artist);
  text.append(R"(,"artistId":)");
  append_quoted(text, album.artist_id);
  text.append(R"(,"coverArt":)");
  append_quoted(text, album.id);
  text.append(R"(,"created":)");
  // The offset sits right after "created":, where append_album writes the quoted date.
  SubRecord record{.created_at = static_cast<std::uint32_t>(text.size())};
  text.append(R"(,"duration":)");
  append_number(text, album.duration);
  text.append(R"(,"genre":)");
  append_quoted_or_null(text, album.genre);
  text.append(R"(,"id":)");
  append_quoted(text, album.id);
  text.append(R"(,"name":)");
  append_quoted(text, album.name);
  text.push_back(',');
  // "song" sorts just before "songCount", so the optional song list goes here.
  record.song_list_at = static_cast<std::uint32_t>(text.size());
  text.append(R"("songCount":)");
  append_number(text, album.song_count);
  text.append(R"(,"starred":)");
  record.starred_at = static_cast<std::uint32_t>(text.size());
  text.append(R"(,"year":)");
  append_number(text, album.year);
  text.push_back('}');
  record.text = texts.copy(text);
  return record;
}

// Writes the pieces head, text up to gain_at, optional replayGain with its comma, text up to
// starred_at, the bool, and the rest.
void append_song(std::string& out, const SubRecord& song, const ReplayGain& gain, bool starred) {
  const std::string_view text = song.text;
  out.append(song.head);
  out.append(text.substr(0, song.gain_at));
  if (gain.known()) {
    out.append(R"("replayGain":)");
    append_replay_gain(out, gain);
    out.push_back(',');
  }
  out.append(text.substr(song.gain_at, song.starred_at - song.gain_at));
  append_bool(out, starred);
  out.append(text.substr(song.starred_at));
}

void append_artist(std::string& out, const SubRecord& artist, bool starred) {
  const std::string_view text = artist.text;
  out.append(text.substr(0, artist.starred_at));
  append_bool(out, starred);
  out.append(text.substr(artist.starred_at));
}

// created is wrapped in quotes without escaping, so it must contain no quote, backslash or control
// character.
void append_album(std::string& out, const SubRecord& album, std::string_view created,
                  bool starred, std::string_view songs) {
  const std::string_view text = album.text;
  out.append(text.substr(0, album.created_at));
  out.push_back('"');
  out.append(created);
  out.push_back('"');
  out.append(text.substr(album.created_at, album.song_list_at - album.created_at));
  // An empty songs view leaves out the "song" key entirely rather than writing an empty array.
  if (!songs.empty()) out.append(R"("song":)").append(songs).push_back(',');
  out.append(text.substr(album.song_list_at, album.starred_at - album.song_list_at));
  append_bool(out, starred);
  out.append(text.substr(album.starred_at));
}

}  // namespace local_server
