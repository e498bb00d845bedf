/*
 * Runs the GTK main loop and keeps the list of open windows, through which scripts and messages
 * find their window by label. Window events come back through the on_ methods and go on to the
 * attached application or the bridge. attach must come before create_window and run_loop, since
 * both read the application's context. The mutex guards only the window list and is never held
 * while a window is built or the application is called.
 */
#include "shell/gtk/gtk_backend.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>

#include "shell/bridge.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/proxy.hpp"
#include "shell/gtk/scheme.hpp"

namespace torvane::shell::gtk {

void post_to_main(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  // GLib runs the function at once when the calling thread already owns the default context, and
  // queues it otherwise. A caller must therefore hold no lock that `fn` takes. The last argument
  // frees the heap copy after the run.
  g_main_context_invoke_full(
      g_main_context_default(), G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool init_gtk() { return gtk_init_check(nullptr, nullptr); }

Result<std::shared_ptr<Window>> GtkBackend::create_window(const WindowSettings& settings) {
  return on_main([&]() -> Result<std::shared_ptr<Window>> {
    {
      std::lock_guard lock(m_);
      for (auto& w : windows_)
        if (w->label() == settings.label)
          return err("a window with label `" + settings.label + "` already exists");
    }
    // Built without the lock: the mutex is not recursive, and a signal during the build may call
    // back into this class. The window is listed only once it is complete, so a failed build
    // leaves no trace.
    auto w = std::make_shared<GtkWindowHandle>(*this, settings);
    Status st = w->build();
    if (!st) return err(st.error());
    std::lock_guard lock(m_);
    windows_.push_back(w);
    return std::shared_ptr<Window>(w);
  });
}

std::vector<std::shared_ptr<Window>> GtkBackend::windows() {
  std::lock_guard lock(m_);
  // A copy, so the caller can walk it while windows close; the handles stay valid even then.
  return {windows_.begin(), windows_.end()};
}

void GtkBackend::run_on_main(std::function<void()> fn) { post_to_main(std::move(fn)); }

std::shared_ptr<GtkWindowHandle> GtkBackend::find_window(const std::string& label) {
  std::lock_guard lock(m_);
  std::shared_ptr<GtkWindowHandle> found;
  for (auto& w : windows_)
    if (w->label() == label) found = w;
  return found;
}

void GtkBackend::eval_script(const std::string& window_label, const std::string& script) {
  // A label with no window is no error: the window may have closed meanwhile, and the script is
  // dropped.
  if (auto target = find_window(window_label)) target->eval(script);
}

void GtkBackend::route_message(const std::string& window_label, const std::string& document, std::string message) {
  if (auto target = find_window(window_label)) target->route(document, std::move(message));
}

void GtkBackend::handle_exit_signals() {
  // Logout, Ctrl+C and a closed terminal end the program the way closing its
  // last window does, so the exit handling stops the sidecars it started.
  // The handlers stay: a repeated signal finds the exit already requested.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // GLib calls this from the main loop, not inside the signal itself, so it may use ordinary
    // code.
    g_unix_signal_add(
        signal,
        [](gpointer self) -> gboolean {
          if (auto* app = static_cast<GtkBackend*>(self)->app_) app->request_exit(0);
          return G_SOURCE_CONTINUE;
        },
        this);
  }
}

int GtkBackend::run_loop(std::function<void()> on_ready) {
  // The scheme and proxy are set up before `on_ready`, which may already open windows that load
  // pages.
  register_app_scheme(context().embedded_assets.get());
  // The loopback part of the window's browser arguments: sidecars are never
  // reached through a proxy.
  apply_proxy_settings();
  handle_exit_signals();
  post_to_main(std::move(on_ready));
  gtk_main();
  return code_;
}

void GtkBackend::quit_loop(int code) {
  // Stored before the quit is posted, because run_loop returns it as soon as gtk_main ends.
  code_ = code;
  post_to_main([] { gtk_main_quit(); });
}

void GtkBackend::on_destroyed(const std::string& label) {
  {
    std::lock_guard lock(m_);
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [&](auto& w) { return w->label() == label; }),
                   windows_.end());
  }
  // Called after the lock is released and the window is off the list, so the application can ask
  // for the remaining windows here without a deadlock.
  if (app_) app_->on_window_destroyed(label);
}

void GtkBackend::on_message(const std::string& label, const std::string& document, const std::string& page_url,
                            std::string_view text) {
  if (app_) bridge::deliver(*app_, label, document, page_url, text);
}

void GtkBackend::on_document_changed(const std::string& label) {
  if (app_) app_->on_document_changed(label);
}

}  // namespace torvane::shell::gtk
