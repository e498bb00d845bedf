#pragma once
// The desktop web-view shell as the rest of the program sees it: the
// application handle, its windows, events, managed state and the bridge.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "base/runtime.hpp"
#include "shell/context.hpp"
#include "shell/invoke.hpp"
#include "shell/resources.hpp"
#include "shell/window.hpp"

namespace torvane::shell {

class App;

enum class RunEventKind { Ready, ExitRequested, Exit, WindowDestroyed };

struct RunEvent {
  RunEventKind kind;
  int exit_code = 0;
  bool restart = false;
  std::string window_label;  // WindowDestroyed
};

// A set of plugin commands ("plugin:NAME|command").
class PluginSet {
 public:
  virtual ~PluginSet() = default;
  virtual std::string name() const = 0;
  virtual Status initialize(App&) { return {}; }
  // Carries out an allowed call; must answer it exactly once.
  virtual void handle(App& app, const std::string& command, Invoke& call) = 0;
  virtual void on_run_event(App&, const RunEvent&) {}
};

// What a platform (GTK, or the headless one for tests) supplies.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Result<std::shared_ptr<Window>> create_window(const WindowSettings& settings) = 0;
  virtual std::vector<std::shared_ptr<Window>> windows() = 0;
  // Runs fn on the main (event-loop) thread, soon; callable from any thread.
  virtual void run_on_main(std::function<void()> fn) = 0;
  // Evaluates script in the main frame of the window's web view, soon;
  // callable from any thread. Scripts sent from one thread are evaluated in
  // the order they were sent.
  virtual void eval_script(const std::string& window_label, const std::string& script) = 0;
  // Hands the message (JSON text) to the bridge's relay in the window's web
  // view for the document `document` (see shell/bridge.hpp), soon and in the
  // order of eval_script; callable from any thread. By default it goes as a
  // script.
  virtual void route_message(const std::string& window_label, const std::string& document, std::string message);
  // Runs the event loop; returns when the loop ends, with the exit code.
  virtual int run_loop(std::function<void()> on_ready) = 0;
  // Ends the loop after the current iteration.
  virtual void quit_loop(int code) = 0;
};

using CommandHandler = std::function<bool(App&, Invoke&)>;
using SetupHook = std::function<Status(App&)>;
using RunEventHandler = std::function<void(App&, const RunEvent&)>;
using NativeListener = std::function<void(const std::string& event, const json& payload)>;
using WindowDestroyedListener = std::function<void()>;

class App {
 public:
  App(std::unique_ptr<Backend> backend, Context context,
      std::unique_ptr<Runtime> runtime = nullptr);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // --- managed state, keyed by type ---
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    auto [it, inserted] = states_.emplace(std::type_index(typeid(T)), std::move(value));
    if (!inserted) fatal("state of this type is already managed");
  }
  template <class T>
  T& state() {
    std::lock_guard lock(state_mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) fatal("state of this type is not managed");
    return *static_cast<T*>(it->second.get());
  }

  Runtime& runtime() { return *runtime_; }
  const Context& context() const { return context_; }
  Backend& backend() { return *backend_; }

  // --- windows ---
  std::shared_ptr<Window> get_window(const std::string& label);
  std::vector<std::shared_ptr<Window>> windows();
  Result<std::shared_ptr<Window>> create_window(const WindowSettings& settings);
  // Calls `listener` once, when the window with this label is destroyed (on
  // the thread that destroys it: the event loop's, with the GTK backend). A
  // window that is already gone is reported at once, on the calling thread.
  void listen_window_destroyed(const std::string& label, WindowDestroyedListener listener);
  void run_on_main(std::function<void()> fn) { backend_->run_on_main(std::move(fn)); }

  // --- events ---
  void emit(const std::string& event, const json& payload);
  void emit_to(const std::string& target_label, const std::string& event, const json& payload);
  std::uint64_t listen(const std::string& event, NativeListener listener);
  void unlisten(std::uint64_t id);
  // Page listeners (the event set): handler ids are the callback ids of the
  // document that registered them, in its window; they hear the events
  // emitted to all windows or to `target`.
  struct PageListener {
    std::string target;
    std::string window_label;
    std::string document;
    std::uint64_t handler = 0;
  };
  std::uint64_t listen_web(const std::string& event, PageListener listener);
  void unlisten_web(const std::string& event, std::uint64_t event_id);
  // Runs the callback `handler` of the document in the window with `payload`;
  // calls posted from one thread reach the page in the order they were
  // posted. Nothing reaches a document that is gone.
  void post_callback(const std::string& window_label, const std::string& document, std::uint64_t handler,
                     const json& payload);

  // --- objects the pages hold by number ---
  ResourceTable& resources() { return resources_; }

  // --- life ---
  void request_exit(int code);
  void request_restart();
  bool restart_requested() const { return restart_requested_; }

  // --- the bridge ---
  void add_plugin(std::unique_ptr<PluginSet> plugin);
  void set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }
  // The call check and routing for one call from a page. An exception thrown
  // while the call is handled here fails the call; the program goes on.
  void handle_invoke(Invoke call);
  // Whether a page address is the application's own (the embedded front end).
  static bool is_local_origin(const std::string& url);

  // Runs the event loop: creates the configured windows on Ready, calls the
  // setup hook, forwards run events. Returns the exit code.
  int run(SetupHook setup, RunEventHandler on_event);

  // Called by the backend.
  void on_window_destroyed(const std::string& label);
  // The window shows a new document (a load, a reload, a navigation): the
  // listeners of the documents before it are dropped.
  void on_document_changed(const std::string& label);
  void on_close_requested(const std::string& label);

  [[noreturn]] static void fatal(const std::string& message);

 private:
  void dispatch_run_event(const RunEvent& ev);
  // Drops the page listeners that live in the window; listeners_mutex_ held.
  void drop_page_listeners(const std::string& window_label);
  void route_invoke(Invoke& call);

  std::unique_ptr<Backend> backend_;
  Context context_;
  std::unique_ptr<Runtime> runtime_;

  std::mutex state_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_;

  ResourceTable resources_;
  std::vector<std::unique_ptr<PluginSet>> plugins_;
  CommandHandler handler_;
  RunEventHandler on_event_;

  struct WebListener {
    std::string event;
    PageListener page;
  };
  std::mutex listeners_mutex_;
  std::uint64_t next_listener_id_ = 1;
  std::map<std::uint64_t, std::pair<std::string, NativeListener>> native_listeners_;
  std::map<std::uint64_t, WebListener> web_listeners_;
  std::multimap<std::string, WindowDestroyedListener> destroyed_listeners_;

  std::atomic<bool> exit_requested_{false};
  std::atomic<bool> restart_requested_{false};
};

}  // namespace torvane::shell
