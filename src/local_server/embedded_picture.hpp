// Pictures embedded in audio files' tags, read with TagLib per container: ID3v2 APIC frames
// (MP3, WAV, AIFF, and FLAC files without a comment block), FLAC picture blocks, Xiph
// METADATA_BLOCK_PICTURE fields (Ogg Vorbis, Opus, Ogg FLAC), MP4 "covr" items and ASF
// "WM/Picture" attributes.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace local_server {

// The bytes of the first picture, in stored order, of the file's chosen tag (its primary tag,
// else the first tag it has; the same choice the scan makes). Nothing when the file cannot be
// read, has no tag or its tag holds no picture.
std::optional<std::string> first_embedded_picture(const std::filesystem::path& path);

}  // namespace local_server
