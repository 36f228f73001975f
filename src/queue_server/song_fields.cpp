/*
 * Filters a guest's song object down to the fields listed in guest_fields, checking each kept
 * value's type and text length. The first bad field rejects the whole song with a text naming it.
 */
#include "queue_server/song_fields.hpp"

#include <cmath>
#include <string_view>

namespace queue_server {
namespace {

using common::json;

enum class FieldType { text, number };

struct SongField {
  std::string_view name;
  FieldType type;
};

// What the guest page sends of a search result.
constexpr SongField guest_fields[] = {
    {"id", FieldType::text},       {"source", FieldType::text},   {"title", FieldType::text},
    {"artist", FieldType::text},   {"artistId", FieldType::text}, {"album", FieldType::text},
    {"albumId", FieldType::text},  {"coverArt", FieldType::text}, {"coverPath", FieldType::text},
    {"duration", FieldType::number}, {"track", FieldType::number},
};

bool has_type(const json& value, FieldType type) {
  if (type == FieldType::text) return value.is_string();
  // A number must also be finite, so an infinite or NaN value counts as the wrong type.
  return value.is_number() && std::isfinite(value.get<double>());
}

}  // namespace

std::expected<json, std::string> guest_song(const json& song) {
  // A non-object gets the same text as a song that lacks id or title.
  if (!song.is_object()) return std::unexpected("song must have id + title");
  json kept = json::object();
  for (const SongField& field : guest_fields) {
    const auto found = song.find(field.name);
    // Absent and null members are both skipped, so a null id ends up missing and fails the
    // required-field check below.
    if (found == song.end() || found->is_null()) continue;
    const std::string name(field.name);
    if (!has_type(*found, field.type)) {
      return std::unexpected("song field \"" + name + "\" must be " +
                             (field.type == FieldType::text ? "a string" : "a number"));
    }
    // The length is counted in bytes of the stored text, so 512 bytes can be fewer characters.
    if (found->is_string() && found->get_ref<const std::string&>().size() > max_song_text) {
      return std::unexpected("song field \"" + name + "\" is longer than " + std::to_string(max_song_text) +
                             " bytes");
    }
    kept[name] = *found;
  }
  if (!kept.contains("id") || !kept.contains("title")) return std::unexpected("song must have id + title");
  return kept;
}

}  // namespace queue_server
