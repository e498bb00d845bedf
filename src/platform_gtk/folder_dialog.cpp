#include "platform_gtk/folder_dialog.hpp"

#include <gtk/gtk.h>

#include <future>

namespace torvane::platform_gtk {
namespace {

using Reply = Result<std::optional<std::string>>;

struct Request {
  std::promise<Reply> done;
};

gboolean run_dialog(gpointer data) {
  auto* request = static_cast<Request*>(data);
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      "Select Project Folder", nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  std::optional<std::string> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::string(folder);
      g_free(folder);
    }
  }
  g_object_unref(dialog);
  request->done.set_value(Reply(std::move(chosen)));
  return G_SOURCE_REMOVE;
}

}  // namespace

Reply choose_project_folder() {
  if (g_main_context_is_owner(g_main_context_default()))
    return err("the folder chooser cannot wait on the main loop's own thread");
  if (gtk_main_level() == 0) return err("the desktop main loop is not running");
  Request request;
  auto reply = request.done.get_future();
  g_main_context_invoke(g_main_context_default(), run_dialog, &request);
  return reply.get();
}

}  // namespace torvane::platform_gtk
