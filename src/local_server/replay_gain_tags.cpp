/*
 * Reads ReplayGain and R128 loudness fields from whichever tags a TagLib file carries. tags_of
 * picks, by the file's concrete type, one lookup per tag that may hold such fields, primary tag
 * first. read_replay_gain asks each lookup in turn, and fill keeps the first value that parses, so
 * a later tag only supplies fields the earlier ones lacked. Within one tag, a ReplayGain text is
 * tried before an R128 value.
 */
#include "local_server/replay_gain_tags.hpp"

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/xiphcomment.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "common/text.hpp"

namespace local_server {
namespace {

// The value of a text field by its upper-case name, as one tag type stores it.
using FieldLookup = std::function<std::optional<std::string>(const std::string& key)>;

// TagLib upper-cases ASCII letters only, as field names need.
std::string upper(const TagLib::String& text) { return text.upper().to8Bit(true); }

// Matches TXXX frames whose upper-cased description equals key; the first such frame with a value
// wins and later duplicates are ignored.
FieldLookup id3v2_fields(TagLib::ID3v2::Tag* tag) {
  return [tag](const std::string& key) -> std::optional<std::string> {
    for (TagLib::ID3v2::Frame* frame : tag->frameList("TXXX")) {
      const auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
      if (text == nullptr || upper(text->description()) != key) continue;
      const TagLib::StringList fields = text->fieldList();  // the description, then the values
      // fields[1] is the first value; a frame holding only its description is skipped and the
      // search goes on.
      if (fields.size() >= 2) return fields[1].to8Bit(true);
    }
    return std::nullopt;
  };
}

FieldLookup ape_fields(TagLib::APE::Tag* tag) {
  return [tag](const std::string& key) -> std::optional<std::string> {
    const TagLib::APE::ItemListMap& items = tag->itemListMap();
    // The upper-case key is looked up as passed; stored item names are not upper-cased here as
    // they are for ID3v2 and MP4.
    const auto item = items.find(key);
    if (item == items.end()) return std::nullopt;
    return item->second.toString().to8Bit(true);
  };
}

FieldLookup xiph_fields(TagLib::Ogg::XiphComment* tag) {
  return [tag](const std::string& key) -> std::optional<std::string> {
    const TagLib::Ogg::FieldListMap& fields = tag->fieldListMap();
    const auto field = fields.find(key);
    // A field present with no values counts as missing; of several values only the first is used.
    if (field == fields.end() || field->second.isEmpty()) return std::nullopt;
    return field->second.front().to8Bit(true);
  };
}

// Freeform atoms "----:com.apple.iTunes:replaygain_track_gain", the name in any letter case.
FieldLookup mp4_fields(TagLib::MP4::Tag* tag) {
  return [tag](const std::string& key) -> std::optional<std::string> {
    // For example, REPLAYGAIN_TRACK_GAIN becomes "----:COM.APPLE.ITUNES:REPLAYGAIN_TRACK_GAIN",
    // compared with each upper-cased atom name.
    const std::string wanted = "----:COM.APPLE.ITUNES:" + key;
    for (const auto& [name, item] : tag->itemMap()) {
      if (upper(name) != wanted) continue;
      const TagLib::StringList values = item.toStringList();
      if (!values.isEmpty()) return values.front().to8Bit(true);
    }
    return std::nullopt;
  };
}

// The tags of the file that may hold loudness fields, the primary one first.
std::vector<FieldLookup> tags_of(TagLib::File& file) {
  std::vector<FieldLookup> tags;
  // MPEG files use ID3v2 before APE, and FLAC files use their Xiph comment before ID3v2.
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file)) {
    if (mpeg->hasID3v2Tag()) tags.push_back(id3v2_fields(mpeg->ID3v2Tag()));
    if (mpeg->hasAPETag()) tags.push_back(ape_fields(mpeg->APETag()));
  } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file)) {
    if (flac->hasXiphComment()) tags.push_back(xiph_fields(flac->xiphComment()));
    if (flac->hasID3v2Tag()) tags.push_back(id3v2_fields(flac->ID3v2Tag()));
  } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(&file)) {
    if (mp4->hasMP4Tag()) tags.push_back(mp4_fields(mp4->tag()));
  } else if (auto* ape = dynamic_cast<TagLib::APE::File*>(&file)) {
    if (ape->hasAPETag()) tags.push_back(ape_fields(ape->APETag()));
  } else if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file.tag())) {
    tags.push_back(xiph_fields(xiph));
  } else if (auto* id3 = dynamic_cast<TagLib::ID3v2::Tag*>(file.tag())) {
    tags.push_back(id3v2_fields(id3));
  }
  return tags;
}

std::optional<float> finite(double value) {
  // Rejects NaN, infinities and doubles beyond float range, such as 1e300, instead of casting
  // them.
  if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(value);
}

void fill(std::optional<float>& field, const FieldLookup& tag, const std::string& key,
          std::optional<float> (*parse)(std::string_view)) {
  // A field already set by an earlier tag or key is kept, and the lookup is not even called.
  if (field) return;
  if (const std::optional<std::string> text = tag(key)) field = parse(*text);
}

}  // namespace

std::optional<float> parse_gain_text(std::string_view text) {
  text = common::trim(text);
  // The '+' is stripped first, so "+3.1 dB" gives 3.1. Trailing text such as " dB" is accepted,
  // since only a text with no leading number is rejected.
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return finite(value);
}

std::optional<float> parse_r128_gain(std::string_view text) {
  text = common::trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Unlike a gain text, any character after the integer rejects the value.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Only values in signed 16-bit range are accepted; 512 gives 512/256 + 5 = 7 dB, and -1280 gives
  // 0 dB.
  if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  // The R128 reference is -23 LUFS, 5 dB below the ReplayGain reference of -18 LUFS.
  return static_cast<float>(value / 256.0 + 5.0);
}

ReplayGain read_replay_gain(TagLib::File& file) {
  ReplayGain gain;
  for (const FieldLookup& tag : tags_of(file)) {
    fill(gain.track_gain, tag, "REPLAYGAIN_TRACK_GAIN", parse_gain_text);
    fill(gain.album_gain, tag, "REPLAYGAIN_ALBUM_GAIN", parse_gain_text);
    // Peaks go through the same number parser as gains, so "0.98" gives 0.98.
    fill(gain.track_peak, tag, "REPLAYGAIN_TRACK_PEAK", parse_gain_text);
    fill(gain.album_peak, tag, "REPLAYGAIN_ALBUM_PEAK", parse_gain_text);
    // Reached after the ReplayGain keys of this tag, so R128 fills a gain only where this tag and
    // earlier ones had no ReplayGain value.
    fill(gain.track_gain, tag, "R128_TRACK_GAIN", parse_r128_gain);
    fill(gain.album_gain, tag, "R128_ALBUM_GAIN", parse_r128_gain);
  }
  return gain;
}

}  // namespace local_server
