#include "local_server/sub_records.hpp"

#include <stdexcept>

#include "local_server/browse.hpp"

namespace local_server {
namespace {

// Stand-ins for the per-request values while the text is made, found together with their key,
// where no text value can put them since quotes inside JSON strings are escaped.
constexpr double created_marker = -0.25;
constexpr double starred_marker = -0.125;
constexpr std::string_view created_key = R"("created":-0.25)";
constexpr std::string_view starred_key = R"("starred":-0.125)";
constexpr std::string_view song_count_key = R"(,"songCount":)";

// Removes the marked value (keeping its key) and gives the position it leaves.
std::uint32_t cut_marker(std::string& text, std::string_view marked) {
  const std::size_t at = text.find(marked);
  if (at == std::string::npos) throw std::logic_error("no marker in a prepared record");
  const std::size_t key_size = marked.find(':') + 1;
  text.erase(at + key_size, marked.size() - key_size);
  return static_cast<std::uint32_t>(at + key_size);
}

void append_bool(std::string& out, bool value) { out.append(value ? "true" : "false"); }

SubRecord starred_only(common::json value) {
  SubRecord record{.text = common::to_compact(value)};
  record.starred_at = cut_marker(record.text, starred_key);
  return record;
}

}  // namespace

SubRecord sub_song_record(const LocalSong& song) {
  common::json value = to_sub_song(song, false);
  value["starred"] = starred_marker;
  return starred_only(std::move(value));
}

SubRecord sub_artist_record(const LocalArtist& artist) {
  common::json value = to_sub_artist(artist, false);
  value["starred"] = starred_marker;
  return starred_only(std::move(value));
}

SubRecord sub_album_record(const LocalAlbum& album) {
  common::json value = to_sub_album(album, "", false);
  value["created"] = created_marker;
  value["starred"] = starred_marker;
  SubRecord record{.text = common::to_compact(value)};
  // "created" comes before "songCount", which comes before "starred": cut in that order.
  record.created_at = cut_marker(record.text, created_key);
  record.song_list_at = static_cast<std::uint32_t>(record.text.find(song_count_key) + 1);
  record.starred_at = cut_marker(record.text, starred_key);
  return record;
}

void append_record(std::string& out, const SubRecord& song_or_artist, bool starred) {
  const std::string_view text = song_or_artist.text;
  out.append(text.substr(0, song_or_artist.starred_at));
  append_bool(out, starred);
  out.append(text.substr(song_or_artist.starred_at));
}

void append_album(std::string& out, const SubRecord& album, std::string_view created,
                  bool starred, std::string_view songs) {
  const std::string_view text = album.text;
  out.append(text.substr(0, album.created_at));
  out.push_back('"');
  out.append(created);
  out.push_back('"');
  out.append(text.substr(album.created_at, album.song_list_at - album.created_at));
  if (!songs.empty()) out.append(R"("song":)").append(songs).push_back(',');
  out.append(text.substr(album.song_list_at, album.starred_at - album.song_list_at));
  append_bool(out, starred);
  out.append(text.substr(album.starred_at));
}

}  // namespace local_server
