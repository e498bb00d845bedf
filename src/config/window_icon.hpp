#pragma once
// The default window icon: a ring around a dot, 32 x 32 RGBA, drawn at
// compile time into constant data that the context refers to in place.
#include <array>
#include <cstddef>
#include <cstdint>

namespace torvane::config {

inline constexpr std::uint32_t kWindowIconSide = 32;
inline constexpr std::size_t kWindowIconBytes = kWindowIconSide * kWindowIconSide * 4;

const std::array<std::uint8_t, kWindowIconBytes>& default_window_icon_pixels();

}  // namespace torvane::config
