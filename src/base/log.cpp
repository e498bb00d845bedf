#include "base/log.hpp"

#include <glib.h>

#include <memory>
#include <mutex>
#include <string>

namespace torvane::log {

namespace {

std::mutex g_mutex;
std::shared_ptr<Sink> g_sink;

// GLib's G_LOG_LEVEL_ERROR aborts the program: errors of ours are reported as
// critical, which is still shown at the default level.
struct GLibLevel {
  GLogLevelFlags flags;
  const char* priority;  // syslog priority, for the journal
};

GLibLevel glib_level(Level level) {
  switch (level) {
    case Level::Error:
      return {G_LOG_LEVEL_CRITICAL, "3"};
    case Level::Warn:
      return {G_LOG_LEVEL_WARNING, "4"};
    case Level::Info:
      return {G_LOG_LEVEL_INFO, "6"};
    case Level::Debug:
    case Level::Trace:
      break;
  }
  return {G_LOG_LEVEL_DEBUG, "7"};
}

void write_to_glib(Level level, std::string_view target, std::string_view message) {
  const GLibLevel l = glib_level(level);
  // GLib's writers read the domain and the message as C strings.
  const std::string domain(target);
  const std::string text(message);
  const GLogField fields[] = {
      {"GLIB_DOMAIN", domain.c_str(), -1},
      {"PRIORITY", l.priority, -1},
      {"MESSAGE", text.c_str(), -1},
  };
  g_log_structured_array(l.flags, fields, G_N_ELEMENTS(fields));
}

}  // namespace

void set_sink(Sink sink) {
  std::lock_guard lock(g_mutex);
  g_sink = sink ? std::make_shared<Sink>(std::move(sink)) : nullptr;
}

void write(Level level, std::string_view target, std::string_view message) {
  std::shared_ptr<Sink> sink;
  {
    std::lock_guard lock(g_mutex);
    sink = g_sink;
  }
  if (sink)
    (*sink)(level, target, message);
  else
    write_to_glib(level, target, message);
}

}  // namespace torvane::log
