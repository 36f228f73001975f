#include "local_server/sub_records.hpp"

#include <stdexcept>

#include "local_server/browse.hpp"

namespace local_server {
namespace {

// Stand-ins for the per-request values while the text is made, found together with their key,
// where no text value can put them since quotes inside JSON strings are escaped.
constexpr double created_marker = -0.25;
constexpr double starred_marker = -0.125;
constexpr double gain_marker = -0.0625;
constexpr std::string_view created_key = R"("created":-0.25)";
constexpr std::string_view starred_key = R"("starred":-0.125)";
constexpr std::string_view gain_member = R"("replayGain":-0.0625,)";
constexpr std::string_view song_count_key = R"(,"songCount":)";
// The first member of a song that is its own: the ones before it (keys in byte order) are its
// album's and artist's.
constexpr std::string_view song_own_members = R"("duration":)";

// Removes the marked value (keeping its key) and gives the position it leaves.
std::uint32_t cut_marker(std::string& text, std::string_view marked) {
  const std::size_t at = text.find(marked);
  if (at == std::string::npos) throw std::logic_error("no marker in a prepared record");
  const std::size_t key_size = marked.find(':') + 1;
  text.erase(at + key_size, marked.size() - key_size);
  return static_cast<std::uint32_t>(at + key_size);
}

// Removes the marked member whole (key, value and the comma after it) and gives where it was.
std::uint32_t cut_member(std::string& text, std::string_view marked) {
  const std::size_t at = text.find(marked);
  if (at == std::string::npos) throw std::logic_error("no marker in a prepared record");
  text.erase(at, marked.size());
  return static_cast<std::uint32_t>(at);
}

void append_bool(std::string& out, bool value) { out.append(value ? "true" : "false"); }

}  // namespace

SubRecord sub_song_record(const LocalSong& song, TextPool& texts) {
  common::json value = to_sub_song(song, false);
  value["replayGain"] = gain_marker;
  value["starred"] = starred_marker;
  std::string text = common::to_compact(value);
  // A quote inside a JSON string is escaped: the first unescaped key is the member itself.
  const std::size_t own_at = text.find(song_own_members);
  if (own_at == std::string::npos) throw std::logic_error("no duration in a song's record");
  SubRecord record{.head = texts.keep(std::string_view(text).substr(0, own_at))};
  text.erase(0, own_at);
  // "replayGain" comes before "starred": cut in that order.
  record.gain_at = cut_member(text, gain_member);
  record.starred_at = cut_marker(text, starred_key);
  record.text = texts.copy(text);
  return record;
}

SubRecord sub_artist_record(const LocalArtist& artist, TextPool& texts) {
  common::json value = to_sub_artist(artist, false);
  value["starred"] = starred_marker;
  std::string text = common::to_compact(value);
  SubRecord record{.starred_at = cut_marker(text, starred_key)};
  record.text = texts.copy(text);
  return record;
}

SubRecord sub_album_record(const LocalAlbum& album, TextPool& texts) {
  common::json value = to_sub_album(album, "", false);
  value["created"] = created_marker;
  value["starred"] = starred_marker;
  std::string text = common::to_compact(value);
  SubRecord record;
  // "created" comes before "songCount", which comes before "starred": cut in that order.
  record.created_at = cut_marker(text, created_key);
  record.song_list_at = static_cast<std::uint32_t>(text.find(song_count_key) + 1);
  record.starred_at = cut_marker(text, starred_key);
  record.text = texts.copy(text);
  return record;
}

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
