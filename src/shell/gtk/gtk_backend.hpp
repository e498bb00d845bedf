#pragma once
// The desktop backend: GTK 3 windows, each with one WebKitGTK web view that
// shows the embedded front end under the application's origin. Messages that
// pages post go to the bridge; answers and events come back as scripts.
#include <memory>
#include <mutex>
#include <vector>

#include "shell/app.hpp"

namespace torvane::shell::gtk {

class GtkWindowHandle;

class GtkBackend : public Backend {
 public:
  // The backend serves the application it is attached to.
  void attach(App* app) { app_ = app; }

  Result<std::shared_ptr<Window>> create_window(const WindowSettings& settings) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  void run_on_main(std::function<void()> fn) override;
  void eval_script(const std::string& window_label, const std::string& script) override;
  void route_message(const std::string& window_label, const std::string& document, std::string message) override;
  int run_loop(std::function<void()> on_ready) override;
  void quit_loop(int code) override;

  // Called by windows.
  void on_destroyed(const std::string& label);
  void on_message(const std::string& label, const std::string& document, const std::string& page_url,
                  std::string_view text);
  void on_document_changed(const std::string& label);
  const Context& context() const { return app_->context(); }

 private:
  void handle_exit_signals();
  std::shared_ptr<GtkWindowHandle> find_window(const std::string& label);

  App* app_ = nullptr;
  std::mutex m_;
  std::vector<std::shared_ptr<GtkWindowHandle>> windows_;
  int code_ = 0;
};

// Creates the GTK application on this thread. False when no display can be
// opened.
bool init_gtk();

}  // namespace torvane::shell::gtk
