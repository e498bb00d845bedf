#pragma once
// The tray icon's pixels in the form the StatusNotifierItem protocol carries:
// ARGB32 in network byte order, that is A, R, G, B bytes for each pixel.
#include <cstdint>
#include <vector>

#include "shell/context.hpp"

namespace torvane::tray {

std::vector<std::uint8_t> argb32_network_order(const shell::Icon& icon);

}  // namespace torvane::tray
