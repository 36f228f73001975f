// The song fields a guest may send, each with its type and a length cap, so that no guest can slip
// other members or huge values into the kiosk's queue and from there into the published state.
#pragma once
#include <cstddef>
#include <expected>
#include <string>

#include "common/json.hpp"

namespace queue_server {

// Longest text of one song field, in bytes.
constexpr std::size_t max_song_text = 512;

// A guest's song: the known fields only (others are dropped), each of its type ("id" and
// "title" required), or a failure text naming the field at fault.
std::expected<common::json, std::string> guest_song(const common::json& song);

}  // namespace queue_server
