/*
 * Builds the page's global-setting script, with the local base written as a quoted literal and the
 * queue info embedded as compact JSON.
 */
#include "shell/bootstrap.hpp"

#include "common/text.hpp"

namespace shell {
std::string bootstrap_script(std::string_view local_base, const common::ordered_json& queue_info,
                             PageDiagnostics diagnostics) {
  return "window.__JL_LOCAL_BASE__ = " + common::quoted_literal(local_base) +
         "; window.__JL_NATIVE__ = true; window.__JL_QUEUE_INFO__ = " + common::to_compact(queue_info) + ";" +
         (diagnostics.frame_stats ? " window.__JL_FRAME_STATS__ = true;" : "") +
         (diagnostics.audio_levels ? " window.__JL_AUDIO_LEVELS__ = true;" : "");
}
}  // namespace shell
