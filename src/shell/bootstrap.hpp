// The script that gives the page its globals before any page script runs.
#pragma once
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace shell {
// What the page prints on its console for benchmarks and window tests, each asked for by a
// switch in the environment.
struct PageDiagnostics {
  bool frame_stats = false;   // frame statistics of every scroll (JIVELANTERN_FRAME_STATS)
  bool audio_levels = false;  // the level at the analyser while a song plays (JIVELANTERN_AUDIO_LEVELS)
};

// window.__JL_LOCAL_BASE__ = "<local base>"; window.__JL_NATIVE__ = true;
// window.__JL_QUEUE_INFO__ = <queue info>; and for each diagnostic asked for its global:
// window.__JL_FRAME_STATS__ = true; window.__JL_AUDIO_LEVELS__ = true;
std::string bootstrap_script(std::string_view local_base, const common::ordered_json& queue_info,
                             PageDiagnostics diagnostics = {});
}  // namespace shell
