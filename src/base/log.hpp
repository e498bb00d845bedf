#pragma once
// Levelled logging facade. Records go to GLib's structured logging with the
// target as log domain: warnings and errors reach standard error or the
// journal as with every GTK program, info and debug only when G_MESSAGES_DEBUG
// names the domain (or "all"). A test may install a sink of its own instead.
// No token, key or code is ever part of a message.
#include <functional>
#include <string>
#include <string_view>

namespace torvane::log {

enum class Level { Error, Warn, Info, Debug, Trace };

inline constexpr std::string_view kLib = "torvane_desktop_lib";
inline constexpr std::string_view kDaemon = "torvane_desktop_lib::daemon";
inline constexpr std::string_view kDeviceIdentity = "torvane_desktop_lib::device_identity";

using Sink = std::function<void(Level, std::string_view target, std::string_view message)>;

// Installs a process-wide sink in place of GLib's logging; an empty function
// goes back to GLib.
void set_sink(Sink sink);
void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view m) { write(Level::Error, target, m); }
inline void warn(std::string_view target, std::string_view m) { write(Level::Warn, target, m); }
inline void info(std::string_view target, std::string_view m) { write(Level::Info, target, m); }
inline void debug(std::string_view target, std::string_view m) { write(Level::Debug, target, m); }

}  // namespace torvane::log
