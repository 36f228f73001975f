#include "local_server/replay_gain.hpp"

#include <array>
#include <cmath>

namespace local_server {
namespace {

// Stored as float: printed with the digits the tag had, not the float's binary tail.
double printable(float value) { return std::round(static_cast<double>(value) * 1e6) / 1e6; }

// Appends a number as the JSON form writes it (nlohmann's shortest round-trip digits).
void append_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  std::array<char, 64> digits;
  const char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

void put(common::json& object, const char* key, const std::optional<float>& value) {
  if (value) object[key] = printable(*value);
}

// Written in the byte order of the keys, as the JSON object form has them.
constexpr std::pair<const char*, std::optional<float> ReplayGain::*> fields_in_key_order[] = {
    {"albumGain", &ReplayGain::album_gain},
    {"albumPeak", &ReplayGain::album_peak},
    {"trackGain", &ReplayGain::track_gain},
    {"trackPeak", &ReplayGain::track_peak},
};

}  // namespace

common::json replay_gain_json(const ReplayGain& gain) {
  common::json object(common::json::value_t::object);
  put(object, "trackGain", gain.track_gain);
  put(object, "albumGain", gain.album_gain);
  put(object, "trackPeak", gain.track_peak);
  put(object, "albumPeak", gain.album_peak);
  return object;
}

void append_replay_gain(std::string& out, const ReplayGain& gain) {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, field] : fields_in_key_order) {
    const std::optional<float>& value = gain.*field;
    if (!value) continue;
    if (!first) out.push_back(',');
    first = false;
    out.push_back('"');
    out.append(key);
    out.append("\":");
    append_number(out, printable(*value));
  }
  out.push_back('}');
}

}  // namespace local_server
