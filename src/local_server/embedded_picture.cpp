/*
 * Extracts the bytes of one embedded picture from an audio file: first_embedded_picture opens it
 * through ReadOnlyTagFile, first_picture picks the tag by the concrete TagLib file type, and
 * first_of takes the first picture of an ID3v2 tag or a FLAC picture list. Any exception while
 * reading is logged and gives nothing.
 */
#include "local_server/embedded_picture.hpp"

#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <exception>

#include "common/log.hpp"
#include "common/text.hpp"
#include "local_server/read_only_tag_file.hpp"

namespace local_server {
namespace {

using Picture = std::optional<std::string>;

// Copies the picture's bytes into a string, whatever their image format.
Picture bytes_of(const TagLib::ByteVector& data) { return std::string(data.data(), data.size()); }

Picture first_of(const TagLib::ID3v2::Tag& tag) {
  const TagLib::ID3v2::FrameList& frames = tag.frameList("APIC");
  if (frames.isEmpty()) return std::nullopt;
  // Only the first APIC frame is looked at: if it is not an AttachedPictureFrame, later frames are
  // not tried.
  const auto* frame = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frames.front());
  if (frame == nullptr) return std::nullopt;
  return bytes_of(frame->picture());
}

Picture first_of(const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
  if (pictures.isEmpty()) return std::nullopt;
  return bytes_of(pictures.front()->data());
}

// Only the tag the scan reads counts: a picture in a tag that is not the chosen one is ignored,
// so every album the scan credits with embedded art finds it here and no other.
Picture first_picture(TagLib::File& file) {
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file)) {
    return mpeg->hasID3v2Tag() ? first_of(*mpeg->ID3v2Tag()) : std::nullopt;
  }
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file)) {
    // With a Xiph comment present only the FLAC picture blocks count, even when there are none and
    // an ID3v2 tag holds a picture.
    if (flac->hasXiphComment()) return first_of(flac->pictureList());
    return flac->hasID3v2Tag() ? first_of(*flac->ID3v2Tag()) : std::nullopt;
  }
  if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(&file)) {
    if (!mp4->hasMP4Tag() || !mp4->tag()->contains("covr")) return std::nullopt;
    const TagLib::MP4::CoverArtList covers = mp4->tag()->item("covr").toCoverArtList();
    if (covers.isEmpty()) return std::nullopt;
    return bytes_of(covers.front().data());
  }
  if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(&file)) {
    return wav->hasID3v2Tag() ? first_of(*wav->ID3v2Tag()) : std::nullopt;
  }
  if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(&file)) {
    // For AIFF, tag() is itself the ID3v2 tag, so it is passed on once hasID3v2Tag confirms there
    // is one.
    return aiff->hasID3v2Tag() ? first_of(*aiff->tag()) : std::nullopt;
  }
  if (auto* asf = dynamic_cast<TagLib::ASF::File*>(&file)) {
    const TagLib::ASF::AttributeList pictures = asf->tag()->attribute("WM/Picture");
    if (pictures.isEmpty()) return std::nullopt;
    return bytes_of(pictures.front().toPicture().picture());
  }
  // Checked after every concrete type: any other file whose tag is a Xiph comment, such as the Ogg
  // containers, gives its first METADATA_BLOCK_PICTURE picture.
  if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file.tag())) {
    return first_of(xiph->pictureList());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> first_embedded_picture(const std::filesystem::path& path) {
  try {
    const ReadOnlyTagFile file(path, false);
    // A null FileRef has no file to search.
    if (file.ref.isNull()) return std::nullopt;
    return first_picture(*file.ref.file());
  } catch (const std::exception& error) {
    common::log_line("cannot read the picture of " + common::lossy_utf8(path.native()) + ": " + error.what());
    return std::nullopt;
  }
}

}  // namespace local_server
