#include "platform_gtk/folder_dialog.hpp"

#include <gtk/gtk.h>

#include <future>
#include <utility>
#include <vector>

namespace torvane::platform_gtk {
namespace {

using Reply = Result<std::optional<std::string>>;

// One open chooser and the thread that waits for it. The dialog is shown and
// answered from the main loop itself, never from a nested loop: a nested loop
// would keep gtk_main from returning, so an exit request would wait for the
// user to close the dialog.
struct Request {
  std::promise<Reply> done;
  GtkFileChooserNative* dialog = nullptr;
};

// The choosers that are open; touched on the main thread only.
std::vector<Request*>& open_requests() {
  static std::vector<Request*> requests;
  return requests;
}

// Answers the waiting thread, closes the dialog and forgets the request.
void finish(Request* request, std::optional<std::string> chosen) {
  auto& open = open_requests();
  std::erase(open, request);
  GtkFileChooserNative* dialog = std::exchange(request->dialog, nullptr);
  g_signal_handlers_disconnect_by_data(dialog, request);  // answered once, whatever closing it emits
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog));
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
  g_object_unref(dialog);
  request->done.set_value(Reply(std::move(chosen)));
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::string(folder);
      g_free(folder);
    }
  }
  finish(static_cast<Request*>(data), std::move(chosen));
}

gboolean show_dialog(gpointer data) {
  auto* request = static_cast<Request*>(data);
  request->dialog = gtk_file_chooser_native_new("Select Project Folder", nullptr,
                                                GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(request->dialog), TRUE);
  g_signal_connect(request->dialog, "response", G_CALLBACK(on_response), request);
  open_requests().push_back(request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(request->dialog));
  return G_SOURCE_REMOVE;
}

}  // namespace

Reply choose_project_folder() {
  if (g_main_context_is_owner(g_main_context_default()))
    return err("the folder chooser cannot wait on the main loop's own thread");
  if (gtk_main_level() == 0) return err("the desktop main loop is not running");
  Request request;
  auto reply = request.done.get_future();
  g_main_context_invoke(g_main_context_default(), show_dialog, &request);
  return reply.get();
}

void cancel_folder_choosers() {
  while (!open_requests().empty()) finish(open_requests().front(), std::nullopt);
}

}  // namespace torvane::platform_gtk
