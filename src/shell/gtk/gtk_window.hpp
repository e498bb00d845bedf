#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/gtk_backend.hpp"
#include "shell/script_batch.hpp"
#include "shell/window.hpp"

namespace torvane::shell::gtk {

// Every method runs on the GTK main thread: calls from other threads are
// marshalled there and waited for.
class GtkWindowHandle : public Window, public std::enable_shared_from_this<GtkWindowHandle> {
 public:
  GtkWindowHandle(GtkBackend& backend, WindowSettings settings);
  ~GtkWindowHandle() override;
  Status build();

  std::string label() const override { return settings_.label; }
  std::string title() const override;
  void set_title(const std::string& title) override;
  std::string url() const override;
  Status navigate(const std::string& url) override;
  Size inner_size() const override;
  Size outer_size() const override;
  Position inner_position() const override;
  Position outer_position() const override;
  double scale_factor() const override;
  bool is_visible() const override;
  bool is_focused() const override;
  bool is_maximized() const override;
  bool is_minimized() const override;
  bool is_fullscreen() const override;
  bool is_resizable() const override;
  bool is_decorated() const override;
  bool is_always_on_top() const override { return settings_.always_on_top; }
  std::string theme() const override;
  void show() override;
  void hide() override;
  void set_focus() override;
  void unminimize() override;
  void center() override;
  void toggle_maximize() override;
  Status start_dragging() override;
  Status start_resize_dragging(const std::string& direction) override;
  void close() override;
  void destroy() override;
  std::optional<Monitor> current_monitor() const override;

  void eval(const std::string& script);
  // Hands a message to the bridge's relay for the document `document`, in
  // order with the scripts.
  void route(std::string_view document, std::string message);
  GtkWidget* widget() const { return window_; }

 private:
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  // Takes everything queued for the page and evaluates it; the next delivery
  // starts when WebKit has answered this one.
  void schedule_delivery();
  void deliver_scripts();
  void deliver(ScriptDelivery delivery);
  // WebKit's answer to a delivery, read with the finish call of its kind.
  template <JSCValue* (*Finish)(WebKitWebView*, GAsyncResult*, GError**)>
  static void on_delivered(GObject* view, GAsyncResult* result, gpointer self);
  void delivery_done();

  GtkBackend& backend_;
  WindowSettings settings_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool destroyed_ = false;
  ScriptBatch pending_scripts_;
};

}  // namespace torvane::shell::gtk
