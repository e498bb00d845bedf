#include "platform/desktop.hpp"

#include <fcntl.h>
#include <libnotify/notify.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <mutex>

extern char** environ;

namespace torvane::platform {

Status show_notification(const std::string& title, const std::string& body) {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = notify_init("Torvane Workbench"); });
  if (!ready) return err("the notification service is not available");
  NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  GError* error = nullptr;
  bool shown = notify_notification_show(n, &error);
  g_object_unref(n);
  if (!shown) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return err(text);
  }
  return {};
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
