// The desktop's folder chooser for the music folder.
#pragma once
#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace shell {

// Shows "Choose your music folder" modal to parent, with no preset folder, and blocks until it
// closes. The chosen path as UTF-8 (invalid bytes become U+FFFD), or nothing when cancelled.
std::optional<std::string> pick_music_folder(GtkWindow* parent);

}  // namespace shell
