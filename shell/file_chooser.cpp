/*
 * Shows a modal GTK file chooser and returns the picked path: choose_file moves the work to the
 * event-loop thread through on_main, where run_chooser builds the dialog, runs it to completion in
 * a nested loop and destroys it.
 */
#include "shell/file_chooser.h"

#include <gtk/gtk.h>

#include "shell/main_thread.h"

namespace shell {

namespace {

// The last active toplevel in the list wins; with none active the dialog opens without a parent.
GtkWindow* active_window() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (gtk_window_is_active(window)) found = window;
  }
  g_list_free(windows);
  return found;
}

std::optional<std::string> run_chooser(const FileChoice& choice) {
  const GtkFileChooserAction action = choice.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(choice.title.c_str(), active_window(), action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, choice.save ? "_Save" : "_Open",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (choice.save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!choice.suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, choice.suggested_name.c_str());
  }
  if (!choice.folder.empty()) gtk_file_chooser_set_current_folder(chooser, choice.folder.c_str());
  // "All files" is added only beside a named filter, so a chooser with no patterns shows every
  // file and no filter list.
  if (!choice.patterns.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, choice.filter_name.c_str());
    for (const auto& pattern : choice.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
  }
  std::optional<std::string> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // Accept can still give no filename, and then the result stays empty, as on cancel.
    if (char* name = gtk_file_chooser_get_filename(chooser)) {
      chosen = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace

std::optional<std::string> choose_file(const FileChoice& choice) {
  // On the event-loop thread this runs at once; from another thread it blocks until the dialog
  // closes.
  return on_main([choice] { return run_chooser(choice); });
}

}  // namespace shell
