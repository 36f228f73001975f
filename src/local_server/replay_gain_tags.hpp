// Reads the loudness tags of an audio file: ReplayGain texts (ID3v2 TXXX frames, APE items,
// Vorbis comments, MP4 freeform atoms) and the R128 gains of Opus files.
#pragma once
#include <optional>
#include <string_view>

#include <taglib/tfile.h>

#include "local_server/replay_gain.hpp"

namespace local_server {

ReplayGain read_replay_gain(TagLib::File& file);

// "-7.23 dB" -> -7.23: the leading number of a ReplayGain text; nothing when it has none.
std::optional<float> parse_gain_text(std::string_view text);

// An R128 gain (a Q7.8 fixed-point integer in decibels relative to -23 LUFS) as a gain relative
// to the -18 LUFS reference; nothing when the text is not an integer in range.
std::optional<float> parse_r128_gain(std::string_view text);

}  // namespace local_server
