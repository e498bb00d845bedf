/*
 * Ties the backend's windows, the page and native listeners, the plugins and the calls from pages
 * together. Events are matched against the listener maps under one mutex and delivered after it is
 * released, to pages as scripts that the backend evaluates. A page's call is checked against the
 * command authority, then goes to the program's handler or to a plugin. Run events reach the
 * plugins first and then the program's handler, from Ready through ExitRequested to Exit.
 */
#include "shell/app.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/app_origin.hpp"
#include "base/text.hpp"
#include "shell/bridge.hpp"
#include "shell/call_failure.hpp"
#include "shell/plugins.hpp"

namespace torvane::shell {

void Backend::route_message(const std::string& window_label, const std::string& document, std::string message) {
  eval_script(window_label, bridge::route_script(document, message));
}

App::App(std::unique_ptr<Backend> backend, Context context,
         std::unique_ptr<Runtime> runtime)
    : backend_(std::move(backend)),
      context_(std::move(context)),
      runtime_(runtime ? std::move(runtime) : std::make_unique<Runtime>()) {}

App::~App() {
  // Tasks may still hold references to the application: stop them first.
  runtime_->shutdown();
}

// Does not return, and callers rely on that: run() goes on as if the window or setup had
// succeeded. std::_Exit runs no destructors, so ~App does not shut the runtime down on this path.
void App::fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

bool App::is_local_origin(const std::string& url) {
  if (!text::starts_with(url, kAppOrigin)) return false;
  if (url.size() == kAppOrigin.size()) return true;
  // A matching prefix is not enough: the origin followed by ".example" starts with the same text
  // but names another host. Only a path, query or fragment may follow.
  char next = url[kAppOrigin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::shared_ptr<Window> App::get_window(const std::string& label) {
  for (auto& w : backend_->windows())
    if (w->label() == label) return w;
  return nullptr;
}

std::vector<std::shared_ptr<Window>> App::windows() { return backend_->windows(); }

Result<std::shared_ptr<Window>> App::create_window(const WindowSettings& settings) {
  return backend_->create_window(settings);
}

void App::listen_window_destroyed(const std::string& label, WindowDestroyedListener listener) {
  {
    // The backend drops a window from its list before it reports the
    // destruction, which takes this lock: a window found here is reported
    // to the listener later.
    std::lock_guard lock(listeners_mutex_);
    // windows() runs with listeners_mutex_ held, so a backend must not report a destruction while
    // it holds a lock that windows() needs.
    if (get_window(label)) {
      destroyed_listeners_.emplace(label, std::move(listener));
      return;
    }
  }
  // The window is already gone or never existed, so the listener runs at once, on the caller's
  // thread and outside the lock.
  listener();
}

// --- events ---

void App::emit(const std::string& event, const json& payload) { emit_to("", event, payload); }

// An empty target reaches the page listeners of every target. Native listeners get the event
// whatever the target is.
void App::emit_to(const std::string& target, const std::string& event, const json& payload) {
  std::vector<NativeListener> natives;
  std::vector<WebListener> webs;
  {
    // Matching listeners are copied so that they run without the lock and can add or remove
    // listeners themselves. One removed after the copy can still be called once.
    std::lock_guard lock(listeners_mutex_);
    for (auto& [id, l] : native_listeners_)
      if (l.first == event) natives.push_back(l.second);
    for (auto& [id, l] : web_listeners_) {
      if (l.event != event || (!target.empty() && l.page.target != target)) continue;
      webs.push_back(l);
    }
  }
  for (auto& l : natives) l(event, payload);
  if (webs.empty()) return;
  const bridge::CallbackMessage message({{"event", event}, {"payload", payload}});
  for (const auto& l : webs) backend_->eval_script(l.page.window_label, message.script(l.page.document, l.page.handler));
}

void App::post_callback(const std::string& window_label, const std::string& document, std::uint64_t handler,
                        const json& payload) {
  backend_->eval_script(window_label, bridge::callback_script(document, handler, payload));
}

std::uint64_t App::listen(const std::string& event, NativeListener listener) {
  std::lock_guard lock(listeners_mutex_);
  // Native and page listeners draw from the same counter, so an id is never shared between the two
  // maps.
  auto id = next_listener_id_++;
  native_listeners_.emplace(id, std::make_pair(event, std::move(listener)));
  return id;
}

void App::unlisten(std::uint64_t id) {
  std::lock_guard lock(listeners_mutex_);
  native_listeners_.erase(id);
}

std::uint64_t App::listen_web(const std::string& event, PageListener listener) {
  std::lock_guard lock(listeners_mutex_);
  auto id = next_listener_id_++;
  web_listeners_.emplace(id, WebListener{event, std::move(listener)});
  return id;
}

void App::unlisten_web(const std::string& event, std::uint64_t event_id) {
  std::lock_guard lock(listeners_mutex_);
  auto it = web_listeners_.find(event_id);
  // The id alone does not remove a listener: with another event's name, or an unknown id, nothing
  // happens.
  if (it != web_listeners_.end() && it->second.event == event) web_listeners_.erase(it);
}

// --- life ---

void App::request_exit(int code) {
  backend_->run_on_main([this, code] {
    // Only the first request counts: after request_exit(0), a request_exit(3) sends no event and
    // leaves the code at 0.
    if (exit_requested_.exchange(true)) return;
    RunEvent ev{RunEventKind::ExitRequested, code, restart_requested_.load(), {}};
    dispatch_run_event(ev);
    backend_->quit_loop(code);
  });
}

void App::request_restart() {
  // Set before the exit is requested, because the step on the main thread reads it for the
  // ExitRequested event.
  restart_requested_ = true;
  request_exit(0);
}

void App::on_window_destroyed(const std::string& label) {
  std::vector<WindowDestroyedListener> told;
  {
    // Listeners of a window that is gone would only collect dead callbacks.
    std::lock_guard lock(listeners_mutex_);
    drop_page_listeners(label);
    auto [first, last] = destroyed_listeners_.equal_range(label);
    // The listeners are moved out under the lock and called after it, each once, since their
    // entries are erased here.
    for (auto it = first; it != last; ++it) told.push_back(std::move(it->second));
    destroyed_listeners_.erase(first, last);
  }
  for (auto& listener : told) listener();
  dispatch_run_event({RunEventKind::WindowDestroyed, 0, false, label});
  // Comes last, so the listeners and the WindowDestroyed event are done before the exit is
  // requested. It counts on the backend having dropped this window already.
  if (backend_->windows().empty()) request_exit(0);
}

void App::on_document_changed(const std::string& label) {
  // A new document registers its own listeners; the handler ids of the ones
  // before it mean nothing to it.
  std::lock_guard lock(listeners_mutex_);
  drop_page_listeners(label);
}

// The caller must hold listeners_mutex_. Listeners go by the window their page lives in, not by
// the target they listen to.
void App::drop_page_listeners(const std::string& window_label) {
  for (auto it = web_listeners_.begin(); it != web_listeners_.end();)
    it = it->second.page.window_label == window_label ? web_listeners_.erase(it) : std::next(it);
}

void App::on_close_requested(const std::string& label) {
  if (auto w = get_window(label)) w->destroy();
}

void App::dispatch_run_event(const RunEvent& ev) {
  for (auto& p : plugins_) p->on_run_event(*this, ev);
  if (on_event_) on_event_(*this, ev);
}

int App::run(SetupHook setup, RunEventHandler on_event) {
  // Stored before the loop starts, so that events sent during window creation and setup already
  // reach the handler.
  on_event_ = std::move(on_event);
  int code = backend_->run_loop([this, setup = std::move(setup)] {
    for (const auto& settings : context_.config.windows) {
      if (!settings.create) continue;
      auto w = backend_->create_window(settings);
      if (!w) fatal("Failed to setup app: " + w.error());
    }
    if (setup) {
      // Runs after the configured windows are created, so the hook can look them up, and before
      // Ready is sent.
      Status st = setup(*this);
      if (!st) fatal("Failed to setup app: error encountered during setup hook: " + st.error());
    }
    dispatch_run_event({RunEventKind::Ready, 0, false, {}});
  });
  dispatch_run_event({RunEventKind::Exit, code, restart_requested_.load(), {}});
  return code;
}

// --- the bridge ---

void App::add_plugin(std::unique_ptr<PluginSet> plugin) {
  // The plugin joins the list only once initialised, so until then it receives no run events and
  // no calls.
  Status st = plugin->initialize(*this);
  if (!st) fatal("error while building Torvane application: " + st.error());
  plugins_.push_back(std::move(plugin));
}

void App::handle_invoke(Invoke call) {
  // A task may take the call over; the responder and the name stay here for
  // an exception thrown after that.
  const std::shared_ptr<Responder> responder = call.responder;
  const std::string name = call.command;
  answering_exceptions(responder.get(), name, [&] { route_invoke(call); });
}

void App::route_invoke(Invoke& call) {
  const std::string& name = call.command;
  const bool local = is_local_origin(call.origin_url);
  const CallOrigin origin =
      local ? CallOrigin::Local() : CallOrigin::Remote(call.origin_url);
  const auto& authority = *context_.command_access;
  auto refuse = [&](const char* what) {
    call.responder->reject("Command " + name + " " + what);
  };

  if (!text::starts_with(name, "plugin:")) {
    // The program's own commands: dispatched without a look-up for pages of
    // the application's own origin; every other page needs a grant, and the
    // table grants none of them.
    if (!local || authority.checks_own_commands()) {
      if (!authority.allows(name, call.window_label, call.webview_label, origin))
        return refuse("not allowed by ACL");
    }
    // A handler that returns false must leave the call intact, because refuse still reads its name
    // and answers through its responder.
    if (!handler_ || !handler_(*this, call)) refuse("not found");
    return;
  }

  // Unlike the program's own commands, plugin commands are checked for local pages too, under the
  // full name including the prefix.
  if (!authority.allows(name, call.window_label, call.webview_label, origin))
    return refuse("not allowed by ACL");
  auto bar = name.find('|');
  // "plugin:" is 7 characters long. In "plugin:store|get" the bar is at 12, so 5 characters give
  // "store" and the rest gives "get". Without a bar the command is empty.
  std::string plugin_name = name.substr(7, bar == std::string::npos ? std::string::npos : bar - 7);
  std::string command = bar == std::string::npos ? "" : name.substr(bar + 1);
  for (auto& p : plugins_) {
    if (p->name() == plugin_name) {
      p->handle(*this, command, call);
      return;
    }
  }
  refuse("not found");
}

}  // namespace torvane::shell
