// The script that gives the page its globals before any page script runs.
#pragma once
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace shell {
// window.__JL_LOCAL_BASE__ = "<local base>"; window.__JL_NATIVE__ = true;
// window.__JL_QUEUE_INFO__ = <queue info>; and, with frame_stats, window.__JL_FRAME_STATS__ = true;
// (the page then logs frame statistics of every scroll for the benchmarks).
std::string bootstrap_script(std::string_view local_base, const common::ordered_json& queue_info,
                             bool frame_stats = false);
}  // namespace shell
