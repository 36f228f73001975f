/*
 * Reads one audio file through TagLib into TagValues. read_tags opens the file, and values_of
 * takes the duration and replay gain from the whole file. choose_tag then picks a single tag by
 * the container's concrete type, and title, artist, album, genre, track, year and the picture flag
 * come from that tag only. A ChosenTag carries, beside the tag, a pointer to a function that
 * builds the property map of the tag's own type; TextFields builds that map at most once, to tell
 * an absent field from an empty one. An exception while reading is logged and gives nothing, as an
 * unopenable file does.
 */
#include "local_server/tag_reader.hpp"

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <exception>

#include "common/log.hpp"
#include "common/text.hpp"
#include "local_server/read_only_tag_file.hpp"
#include "local_server/replay_gain_tags.hpp"

namespace local_server {
namespace {

// A null tag means none of the tags checked for the container is present; values_of then fills
// only the duration and the replay gain.
struct ChosenTag {
  TagLib::Tag* tag = nullptr;
  // Worked out while the concrete container type is known, since each container stores pictures in
  // its own way.
  bool has_picture = false;
  // TagLib 1.x's properties() is not virtual: this calls the one of the tag's own type.
  TagLib::PropertyMap (*properties)(const TagLib::Tag&) = nullptr;
};

// Only ever instantiated by chosen with the pointer's own type, so the cast always matches the
// tag's static type at the point of choice.
template <typename TagType>
TagLib::PropertyMap properties_of(const TagLib::Tag& tag) {
  return static_cast<const TagType&>(tag).properties();
}

// TagType is deduced from the pointer argument; in the last fallback of choose_tag it is
// TagLib::Tag itself, so the base properties() is used.
template <typename TagType>
ChosenTag chosen(TagType* tag, bool has_picture = false) {
  return {tag, has_picture, &properties_of<TagType>};
}

// Only APIC frames count; an APIC entry whose frame list is empty still reads as no picture.
bool has_picture(TagLib::ID3v2::Tag& tag) {
  const TagLib::ID3v2::FrameListMap& frames = tag.frameListMap();
  const auto pictures = frames.find("APIC");
  return pictures != frames.end() && !pictures->second.isEmpty();
}

ChosenTag id3v2(TagLib::ID3v2::Tag* tag) { return chosen(tag, has_picture(*tag)); }

// The primary tag of each container first, then the others it may carry.
ChosenTag choose_tag(TagLib::File& file) {
  // Containers are tried by dynamic_cast in turn; a type matched by none falls through to the Xiph
  // comment check and then to the generic tag().
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file)) {
    if (mpeg->hasID3v2Tag()) return id3v2(mpeg->ID3v2Tag());
    if (mpeg->hasAPETag()) return chosen(mpeg->APETag());
    if (mpeg->hasID3v1Tag()) return chosen(mpeg->ID3v1Tag());
    return {};
  }
  // Order for FLAC: the Xiph comment, then ID3v2, then ID3v1.
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file)) {
    // Picture blocks sit beside the comment block; together they are the file's tag.
    if (flac->hasXiphComment()) return chosen(flac->xiphComment(), !flac->pictureList().isEmpty());
    if (flac->hasID3v2Tag()) return id3v2(flac->ID3v2Tag());
    if (flac->hasID3v1Tag()) return chosen(flac->ID3v1Tag());
    return {};
  }
  if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(&file)) {
    if (!mp4->hasMP4Tag()) return {};
    TagLib::MP4::Tag* tag = mp4->tag();
    // A covr item holding an empty cover art list does not count as a picture.
    return chosen(tag, tag->contains("covr") && !tag->item("covr").toCoverArtList().isEmpty());
  }
  if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(&file)) {
    if (wav->hasID3v2Tag()) return id3v2(wav->ID3v2Tag());
    if (wav->hasInfoTag()) return chosen(wav->InfoTag());
    return {};
  }
  if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(&file)) {
    // For AIFF, tag() is the ID3v2 tag, so it goes through id3v2 for the APIC check.
    if (aiff->hasID3v2Tag()) return id3v2(aiff->tag());
    return {};
  }
  if (auto* asf = dynamic_cast<TagLib::ASF::File*>(&file)) {
    // An ASF tag is taken without a presence check; any WM/Picture attribute counts as a picture,
    // without checking its contents.
    return chosen(asf->tag(), asf->tag()->contains("WM/Picture"));
  }
  // Other Ogg-style files are recognised by their tag being a Xiph comment rather than by their
  // file type.
  if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file.tag())) {
    return chosen(xiph, !xiph->pictureList().isEmpty());
  }
  // Any remaining format uses TagLib's generic tag with has_picture left false.
  if (file.tag() == nullptr) return {};
  return chosen(file.tag());
}

// Tells a missing field from one present with empty text; the property map is only built
// when a field reads empty.
class TextFields {
 public:
  explicit TextFields(const ChosenTag& chosen) : chosen_(chosen) {}

  // Example: a TITLE key with empty text gives "", no TITLE key gives nothing; a non-empty value
  // goes out as UTF-8 without touching the map.
  std::optional<std::string> get(const TagLib::String& value, const char* key) {
    if (!value.isEmpty()) return common::lossy_utf8(value.to8Bit(true));
    // Built lazily and kept, so a tag with several empty fields pays for one map.
    if (!properties_) properties_ = chosen_.properties(*chosen_.tag);
    if (properties_->contains(key)) return std::string();
    return std::nullopt;
  }

 private:
  // Held by reference: the ChosenTag must outlive this object, as it does inside values_of.
  const ChosenTag& chosen_;
  std::optional<TagLib::PropertyMap> properties_;
};

TagValues values_of(TagLib::File& file) {
  TagValues values;
  // A file without audio properties keeps duration 0.
  if (const TagLib::AudioProperties* properties = file.audioProperties()) {
    // Negative lengths clamp to 0 and integer division truncates: 245999 ms gives 245 s.
    values.duration =
        static_cast<std::uint32_t>(std::max(0, properties->lengthInMilliseconds()) / 1000);
  }
  // Read before any tag is chosen, so it is filled even when choose_tag finds nothing.
  values.replay_gain = read_replay_gain(file);
  const ChosenTag chosen = choose_tag(file);
  if (chosen.tag == nullptr) return values;
  TagLib::Tag& tag = *chosen.tag;
  TextFields fields(chosen);
  values.title = fields.get(tag.title(), "TITLE");
  values.artist = fields.get(tag.artist(), "ARTIST");
  values.album = fields.get(tag.album(), "ALBUM");
  values.genre = fields.get(tag.genre(), "GENRE");
  // TagLib reports a missing track or year as 0, so 0 leaves the field missing rather than stored.
  if (const unsigned track = tag.track(); track != 0) values.track = track;
  if (const unsigned year = tag.year(); year != 0) values.year = static_cast<std::int32_t>(year);
  values.has_picture = chosen.has_picture;
  return values;
}

}  // namespace

std::optional<TagValues> read_tags(const std::filesystem::path& path) {
  try {
    const ReadOnlyTagFile file(path, true);
    // A file TagLib cannot open or recognise gives nothing, not a TagValues with empty fields.
    if (file.ref.isNull()) return std::nullopt;
    return values_of(*file.ref.file());
  } catch (const std::exception& error) {
    // A corrupt file can make the parser ask for absurd amounts of memory.
    common::log_line("cannot read tags of " + common::lossy_utf8(path.native()) + ": " +
                     error.what());
    // A thrown error ends the same way as an unreadable file, so the caller sees no difference.
    return std::nullopt;
  }
}

}  // namespace local_server
