/*
 * Runs the desktop's folder chooser modally and turns the chosen folder into UTF-8 text.
 */
#include "shell/gtk/folder_picker.hpp"

#include "shell/gtk/glib_ptr.hpp"

namespace shell {

std::optional<std::string> pick_music_folder(GtkWindow* parent) {
  const GObjectPtr<GtkFileChooserNative> chooser{gtk_file_chooser_native_new(
      "Choose your music folder", parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel")};
  auto* dialog = GTK_NATIVE_DIALOG(chooser.get());
  gtk_native_dialog_set_modal(dialog, TRUE);
  if (gtk_native_dialog_run(dialog) != GTK_RESPONSE_ACCEPT) return std::nullopt;
  const GCharPtr path{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser.get()))};
  if (!path) return std::nullopt;
  // File names may hold bytes that are not UTF-8; these are replaced so the result can go into
  // JSON.
  const GCharPtr text{g_utf8_make_valid(path.get(), -1)};
  return std::string(text.get());
}

}  // namespace shell
