#include "platform/desktop.hpp"

#include <fcntl.h>
#include <libnotify/notify.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <condition_variable>
#include <deque>
#include <system_error>
#include <thread>
#include <cstring>
#include <mutex>

extern char** environ;

namespace torvane::platform {

namespace {

struct PendingNotification {
  std::string title;
  std::string body;
};

// Shows one notification; the server's answer (or its absence) goes nowhere.
void show_now(const PendingNotification& n) {
  static const bool ready = notify_init("Torvane Workbench");
  if (!ready) return;
  NotifyNotification* notification = notify_notification_new(n.title.c_str(), n.body.c_str(), nullptr);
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
  std::string prog = "xdg-open";
  char* argv[] = {prog.data(), const_cast<char*>(address.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, prog.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return err(std::string("failed to start xdg-open: ") + std::strerror(rc));
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return err("xdg-open could not open the address");
  return {};
}

}  // namespace torvane::platform
