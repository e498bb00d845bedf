/*
 * A shell backend without a display: windows are plain records, the main loop is a queue of
 * functions, and a page is a document id with a table of calls awaiting answers. A call stores a
 * promise under a callback number and goes to the bridge as a message; its answer comes back as a
 * script, which eval_script matches to that promise. Scripts that settle nothing are recorded for
 * reading later. The backend's mutex guards this state and is released before the app or a queued
 * function is called, so both may call back in.
 */
#include "shell/headless/headless.hpp"

#include <algorithm>
#include <cstdio>

#include "base/app_origin.hpp"
#include "shell/bridge.hpp"

namespace torvane::shell::headless {

HeadlessWindow::HeadlessWindow(HeadlessBackend& backend, WindowSettings settings)
    : backend_(backend), settings_(std::move(settings)), url_(page_address(settings_.url)) {}

std::string HeadlessWindow::title() const {
  std::lock_guard lock(m_);
  return settings_.title.value_or("Torvane");
}
void HeadlessWindow::set_title(const std::string& title) {
  std::lock_guard lock(m_);
  settings_.title = title;
}
std::string HeadlessWindow::url() const {
  std::lock_guard lock(m_);
  // While an address is pinned, navigate still updates url_ and the history, but this keeps
  // reporting the pinned one until pin_url is given nullopt.
  return pinned_url_ ? *pinned_url_ : url_;
}
// Only records the address. The window's document stays the same until new_document is called.
Status HeadlessWindow::navigate(const std::string& url) {
  std::lock_guard lock(m_);
  url_ = url;
  navigations_.push_back(url);
  return {};
}
void HeadlessWindow::pin_url(std::optional<std::string> url) {
  std::lock_guard lock(m_);
  pinned_url_ = std::move(url);
}
std::vector<std::string> HeadlessWindow::navigations() const {
  std::lock_guard lock(m_);
  return navigations_;
}
Size HeadlessWindow::inner_size() const {
  return {static_cast<int>(settings_.width), static_cast<int>(settings_.height)};
}
void HeadlessWindow::destroy() { backend_.remove_window(label()); }

Result<std::shared_ptr<Window>> HeadlessBackend::create_window(const WindowSettings& settings) {
  // One lock covers both the label check and the insertion, so two threads cannot both create a
  // window with the same label.
  std::lock_guard lock(m_);
  for (auto& w : windows_)
    if (w->label() == settings.label) return err("a window labelled `" + settings.label + "` already exists");
  auto w = std::make_shared<HeadlessWindow>(*this, settings);
  windows_.push_back(w);
  return std::shared_ptr<Window>(w);
}

std::vector<std::shared_ptr<Window>> HeadlessBackend::windows() {
  std::lock_guard lock(m_);
  return windows_;
}

void HeadlessBackend::remove_window(const std::string& label) {
  bool removed = false;
  {
    std::lock_guard lock(m_);
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](auto& w) { return w->label() == label; });
    if (it != windows_.end()) {
      windows_.erase(it);
      removed = true;
    }
  }
  // Reported only if a window was really removed, so a second destroy of the same label tells the
  // app nothing.
  if (removed && app_) app_->on_window_destroyed(label);
}

// Never runs fn itself, whatever the calling thread: fn waits until drain or run_loop takes it
// from the queue.
void HeadlessBackend::run_on_main(std::function<void()> fn) {
  {
    std::lock_guard lock(m_);
    queue_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

// Takes no lock, so the caller must already hold m_. A page is made on first use, which gives even
// a window that never loaded anything a document id.
HeadlessBackend::Page& HeadlessBackend::page(const std::string& window) {
  auto [it, made] = pages_.try_emplace(window);
  if (made) {
    // Unique within the backend, and of the relay's form.
    char id[33];
    // Pads the count to 32 hex digits, which with the closing zero fill the buffer: 26 becomes
    // thirty zeros and "1a".
    std::snprintf(id, sizeof id, "%032llx", static_cast<unsigned long long>(++documents_made_));
    it->second.document = id;
  }
  return it->second;
}

void HeadlessBackend::eval_script(const std::string& window_label, const std::string& script) {
  std::shared_ptr<std::promise<Answer>> settled;
  std::optional<bridge::PageAnswer> answer = bridge::read_answer_script(script);
  {
    std::lock_guard lock(m_);
    Page& shown = page(window_label);
    // What the relay does: a script meant for another document is dropped.
    auto callback = bridge::read_callback_script(script);
    // A script that is neither an answer nor a callback names no document and is never dropped as
    // stale.
    const std::string* target = answer ? &answer->document : callback ? &callback->document : nullptr;
    if (target && *target != shown.document) {
      stale_scripts_.emplace_back(window_label, script);
      return;
    }
    // Only an answer to a call still waiting settles a promise. A second answer to the same
    // callback finds no entry and is recorded like an ordinary script.
    auto it = answer ? shown.pending.find(answer->callback) : shown.pending.end();
    if (it == shown.pending.end()) {
      scripts_.emplace_back(window_label, script);
      return;
    }
    // Taken out under the lock but fulfilled after it, so that a thread woken by the answer does
    // not run into a held mutex.
    settled = std::move(it->second);
    shown.pending.erase(it);
  }
  settled->set_value(Answer{answer->ok, std::move(answer->value_json)});
}

std::future<Answer> HeadlessBackend::post_call(const std::string& window, const std::string& page_url,
                                               const std::string& command, const InvokeArgs& args) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answer = promise->get_future();
  std::uint64_t callback;
  {
    // The promise is stored before the message is posted: an answer that arrives before
    // post_message returns must already find its entry.
    std::lock_guard lock(m_);
    Page& shown = page(window);
    callback = shown.next_callback++;
    shown.pending.emplace(callback, std::move(promise));
  }
  post_message(window, page_url, bridge::call_message(command, callback, args));
  return answer;
}

void HeadlessBackend::post_message(const std::string& window, const std::string& page_url,
                                   const std::string& message) {
  // With no app attached the message is dropped, and a future from post_call stays unanswered.
  if (app_) bridge::deliver(*app_, window, document(window), page_url, message);
}

void HeadlessBackend::new_document(const std::string& window) {
  {
    std::lock_guard lock(m_);
    auto it = pages_.find(window);
    if (it != pages_.end()) {
      // Kept rather than destroyed, since destroying an unfulfilled promise would make its future
      // throw broken_promise; calls of a replaced page just stay unanswered.
      for (auto& [callback, promise] : it->second.pending) abandoned_.push_back(std::move(promise));
      pages_.erase(it);
    }
    // The fresh page has a new id and its own callback numbering, so it is the id that keeps a
    // late answer for the old page from settling a new call with the same number.
    page(window);
  }
  if (app_) app_->on_document_changed(window);
}

std::string HeadlessBackend::document(const std::string& window) {
  std::lock_guard lock(m_);
  return page(window).document;
}

std::vector<std::pair<std::string, std::string>> HeadlessBackend::stale_scripts() {
  std::lock_guard lock(m_);
  return stale_scripts_;
}

std::vector<std::pair<std::string, std::string>> HeadlessBackend::scripts() {
  std::lock_guard lock(m_);
  return scripts_;
}

// Functions are taken one at a time, so those that a running function queues are run in the same
// drain.
void HeadlessBackend::drain() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(m_);
      if (queue_.empty()) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }
}

int HeadlessBackend::run_loop(std::function<void()> on_ready) {
  on_ready();
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [&] { return quit_ || !queue_.empty(); });
      // Quitting does not discard work: with two functions queued when quit_loop(3) is called,
      // both run before the loop returns 3.
      if (quit_ && queue_.empty()) return code_;
      if (queue_.empty()) continue;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }
}

void HeadlessBackend::quit_loop(int code) {
  {
    std::lock_guard lock(m_);
    quit_ = true;
    code_ = code;
  }
  cv_.notify_all();
}

HeadlessApp make_app(Context context) {
  auto backend = std::make_unique<HeadlessBackend>();
  auto* raw = backend.get();
  auto app = std::make_unique<App>(std::move(backend), std::move(context));
  // The backend has to exist before the App that takes it over, so the link back to the app can
  // only be made here, through the pointer saved before the move.
  raw->attach(app.get());
  return {raw, std::move(app)};
}

std::future<Answer> call(App& app, const std::string& command, InvokeArgs args, const std::string& window,
                         const std::string& origin) {
  // Throws std::bad_cast when the app runs on another kind of backend.
  return dynamic_cast<HeadlessBackend&>(app.backend()).post_call(window, origin, command, args);
}

}  // namespace torvane::shell::headless
