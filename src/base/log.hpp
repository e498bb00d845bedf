#pragma once
// Levelled logging facade. The program installs no sink, so records are
// dropped unless a host (or a test) installs one.
#include <functional>
#include <string>
#include <string_view>

namespace torvane::log {

enum class Level { Error, Warn, Info, Debug, Trace };

inline constexpr std::string_view kLib = "torvane_desktop_lib";
inline constexpr std::string_view kDaemon = "torvane_desktop_lib::daemon";
inline constexpr std::string_view kDeviceIdentity = "torvane_desktop_lib::device_identity";

using Sink = std::function<void(Level, std::string_view target, std::string_view message)>;

// Installs (or, with an empty function, removes) the process-wide sink.
void set_sink(Sink sink);
void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view m) { write(Level::Error, target, m); }
inline void warn(std::string_view target, std::string_view m) { write(Level::Warn, target, m); }
inline void info(std::string_view target, std::string_view m) { write(Level::Info, target, m); }

}  // namespace torvane::log
