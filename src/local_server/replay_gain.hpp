// Loudness corrections of a song in decibels relative to a -18 LUFS reference, and the sample
// peaks they go with (1.0 is full scale). A value is missing when neither the tags nor a
// measurement gave it.
#pragma once
#include <optional>
#include <string>

#include "common/json.hpp"

namespace local_server {

struct ReplayGain {
  std::optional<float> track_gain;
  std::optional<float> album_gain;
  std::optional<float> track_peak;
  std::optional<float> album_peak;

  bool known() const { return track_gain || album_gain || track_peak || album_peak; }
  bool operator==(const ReplayGain&) const = default;
};

// The Subsonic "replayGain" object ({trackGain, albumGain, trackPeak, albumPeak}, each only when
// known); call only for a gain that is known().
common::json replay_gain_json(const ReplayGain& gain);
// Appends the same object as compact JSON text, without building it.
void append_replay_gain(std::string& out, const ReplayGain& gain);

}  // namespace local_server
