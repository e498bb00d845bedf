#include "platform/desktop.hpp"

#include <libnotify/notify.h>

#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/start_detached.hpp"

namespace torvane::platform {

namespace {

struct PendingNotification {
  std::string title;
  std::string body;
};

// Whether the notification server reads bodies as markup. Asked before each
// notification: the server may have been replaced since the last one.
bool server_reads_body_markup() {
  GList* caps = notify_get_server_caps();
  bool found = false;
  for (GList* cap = caps; cap; cap = cap->next)
    if (std::strcmp(static_cast<const char*>(cap->data), "body-markup") == 0) found = true;
  g_list_free_full(caps, g_free);
  return found;
}

// The body as markup that shows exactly its text.
std::string escape_body_markup(const std::string& body) {
  std::string out;
  out.reserve(body.size());
  for (char c : body) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Shows one notification; the server's answer (or its absence) goes nowhere.
// The person sees the body that was given, also where the server would read
// tags and entities in it.
void show_now(const PendingNotification& n) {
  static const bool ready = notify_init("Torvane Workbench");
  if (!ready) return;
  const std::string body = server_reads_body_markup() ? escape_body_markup(n.body) : n.body;
  NotifyNotification* notification = notify_notification_new(n.title.c_str(), body.c_str(), nullptr);
  GError* error = nullptr;
  if (!notify_notification_show(notification, &error) && error) g_error_free(error);
  g_object_unref(notification);
}

// One thread for the life of the process shows queued notifications in order,
// so a slow or missing server never holds up the caller.
class NotificationQueue {
 public:
  Status push(PendingNotification n) {
    std::lock_guard lock(m_);
    if (!started_) {
      try {
        std::thread([this] { run(); }).detach();
      } catch (const std::system_error& e) {
        return err(std::string("could not start the notification thread: ") + e.what());
      }
      started_ = true;
    }
    queue_.push_back(std::move(n));
    cv_.notify_one();
    return {};
  }

 private:
  [[noreturn]] void run() {
    for (;;) {
      PendingNotification n;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return !queue_.empty(); });
        n = std::move(queue_.front());
        queue_.pop_front();
      }
      show_now(n);
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<PendingNotification> queue_;
  bool started_ = false;
};

}  // namespace

Status show_notification_in_background(const std::string& title, const std::string& body) {
  // Never destroyed: the thread outlives every caller.
  static auto* queue = new NotificationQueue();
  return queue->push({title, body});
}

bool is_openable_address(std::string_view a) {
  auto has_prefix = [&](std::string_view p) {
    if (a.size() < p.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != p[i]) return false;
    return true;
  };
  return has_prefix("http://") || has_prefix("https://") || has_prefix("mailto:") || has_prefix("tel:");
}

Status open_in_default_handler(const std::string& address) {
  // The address is one argument of xdg-open, never part of a command line.
  // The handler may keep the browser in the foreground until it is closed,
  // so nobody waits for it.
  Status started = start_detached("xdg-open", {address});
  if (!started) return err("failed to start xdg-open: " + started.error());
  return {};
}

}  // namespace torvane::platform
