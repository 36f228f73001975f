#include "local_server/replay_gain.hpp"

#include <cmath>

namespace local_server {
namespace {

// Stored as float: printed with the digits the tag had, not the float's binary tail.
double printable(float value) { return std::round(static_cast<double>(value) * 1e6) / 1e6; }

void put(common::json& object, const char* key, const std::optional<float>& value) {
  if (value) object[key] = printable(*value);
}

}  // namespace

common::json replay_gain_json(const ReplayGain& gain) {
  common::json object(common::json::value_t::object);
  put(object, "trackGain", gain.track_gain);
  put(object, "albumGain", gain.album_gain);
  put(object, "trackPeak", gain.track_peak);
  put(object, "albumPeak", gain.album_peak);
  return object;
}

}  // namespace local_server
