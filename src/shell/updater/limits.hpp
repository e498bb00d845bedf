#pragma once
// Bounds of what an update may be. The program is one executable of a few
// tens of MiB and its AppImage stays well under 200 MiB, so a download or an
// unpacked archive past these is refused rather than kept in memory.
#include <chrono>
#include <cstdint>

namespace torvane::shell::updater {

inline constexpr std::uint64_t kMaxReleaseBytes = std::uint64_t(512) << 20;

// A download that receives no byte for this long has stalled.
inline constexpr std::chrono::seconds kDownloadStallLimit{60};

}  // namespace torvane::shell::updater
