#pragma once
// A backend without a display, for tests: windows are plain records, the
// "main thread" is whichever thread runs the loop (or drains the queue), and
// scripts sent to pages are recorded. Calls go through the bridge's message
// text as a page's would, and their answer scripts settle them.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>

#include "base/app_origin.hpp"
#include "shell/app.hpp"

namespace torvane::shell::headless {

class HeadlessWindow : public Window {
 public:
  HeadlessWindow(class HeadlessBackend& backend, WindowSettings settings);
  std::string label() const override { return settings_.label; }
  std::string title() const override;
  void set_title(const std::string& title) override;
  std::string url() const override;
  Status navigate(const std::string& url) override;
  Size inner_size() const override;
  Size outer_size() const override { return inner_size(); }
  Position inner_position() const override { return {}; }
  Position outer_position() const override { return {}; }
  double scale_factor() const override { return 1.0; }
  bool is_visible() const override { return visible_; }
  bool is_focused() const override { return true; }
  bool is_maximized() const override { return maximized_; }
  bool is_minimized() const override { return false; }
  bool is_fullscreen() const override { return false; }
  bool is_resizable() const override { return settings_.resizable; }
  bool is_decorated() const override { return settings_.decorations; }
  bool is_always_on_top() const override { return settings_.always_on_top; }
  std::string theme() const override { return settings_.theme.value_or("light"); }
  void show() override { visible_ = true; }
  void hide() override { visible_ = false; }
  void set_focus() override {}
  void unminimize() override {}
  void center() override {}
  void toggle_maximize() override { maximized_ = !maximized_; }
  Status start_dragging() override { return {}; }
  Status start_resize_dragging(const std::string&) override { return {}; }
  void close() override { destroy(); }
  void destroy() override;
  std::optional<Monitor> current_monitor() const override {
    return Monitor{"headless", {0, 0}, {1920, 1080}, 1.0};
  }

  // Makes url() report this text whatever the page does (a page stuck on one
  // address, or an address that cannot be read back); nullopt ends it.
  void pin_url(std::optional<std::string> url);
  // Every address given to navigate(), in order.
  std::vector<std::string> navigations() const;

 private:
  HeadlessBackend& backend_;
  WindowSettings settings_;
  mutable std::mutex m_;
  std::string url_;
  std::optional<std::string> pinned_url_;
  std::vector<std::string> navigations_;
  std::atomic<bool> visible_{true};
  bool maximized_ = false;
};

struct Answer {
  bool ok;
  std::string json_text;  // the reply, or the error as a JSON string
  json value() const { return json::parse(json_text); }
};

class HeadlessBackend : public Backend {
 public:
  Result<std::shared_ptr<Window>> create_window(const WindowSettings& settings) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  void run_on_main(std::function<void()> fn) override;
  void eval_script(const std::string& window_label, const std::string& script) override;
  int run_loop(std::function<void()> on_ready) override;
  void quit_loop(int code) override;

  // Runs the queued main-thread work on the calling thread (tests that do
  // not run the loop).
  void drain();
  // Scripts sent to the documents that the windows show, apart from the
  // answers to post_call's calls.
  std::vector<std::pair<std::string, std::string>> scripts();  // (window, script)
  // Scripts sent to documents that are gone: a page never sees them.
  std::vector<std::pair<std::string, std::string>> stale_scripts();

  // Posts a call as the current document of `window` at `page_url` would;
  // the future is settled by the answer script that comes back.
  std::future<Answer> post_call(const std::string& window, const std::string& page_url, const std::string& command,
                                const InvokeArgs& args);
  // Posts a message text as it stands, from the current document of `window`.
  void post_message(const std::string& window, const std::string& page_url, const std::string& message);
  // The window shows a new document, as after a reload: it has an identity of
  // its own and numbers its calls from 1 again. Calls of the document before
  // it stay unsettled.
  void new_document(const std::string& window);
  // The identity of the document that the window shows.
  std::string document(const std::string& window);

  void attach(App* app) { app_ = app; }
  void remove_window(const std::string& label);

 private:
  App* app_ = nullptr;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::shared_ptr<Window>> windows_;
  // The page side of a window: its current document and that document's
  // calls; callbacks are numbered per document, as the page numbers them.
  struct Page {
    std::string document;
    std::uint64_t next_callback = 1;
    std::map<std::uint64_t, std::shared_ptr<std::promise<Answer>>> pending;
  };
  Page& page(const std::string& window);  // m_ held

  std::vector<std::pair<std::string, std::string>> scripts_;
  std::vector<std::pair<std::string, std::string>> stale_scripts_;
  std::map<std::string, Page> pages_;
  // Calls of documents that are gone: kept, so their futures stay unsettled.
  std::vector<std::shared_ptr<std::promise<Answer>>> abandoned_;
  std::uint64_t documents_made_ = 0;
  bool quit_ = false;
  int code_ = 0;
};

// An application on the headless backend, built from the given context.
struct HeadlessApp {
  HeadlessBackend* backend;
  std::unique_ptr<App> app;
};
HeadlessApp make_app(Context context);

// Makes one call as a page would and returns the future answer.
std::future<Answer> call(App& app, const std::string& command, InvokeArgs args = {},
                         const std::string& window = "main",
                         const std::string& origin = std::string(kAppOrigin) + "/index.html");

}  // namespace torvane::shell::headless
