/*
 * Turns RGBA pixels into ARGB by moving each alpha byte to the front, so 11 22 33 FF becomes FF 11
 * 22 33; the icon must supply width * height * 4 readable bytes.
 */
#include "tray/icon_pixmap.hpp"

namespace torvane::tray {

std::vector<std::uint8_t> argb32_network_order(const shell::Icon& icon) {
  const std::size_t pixels = static_cast<std::size_t>(icon.width) * icon.height;
  std::vector<std::uint8_t> out(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* rgba = icon.rgba + i * 4;
    std::uint8_t* argb = out.data() + i * 4;
    argb[0] = rgba[3];
    argb[1] = rgba[0];
    argb[2] = rgba[1];
    argb[3] = rgba[2];
  }
  return out;
}

}  // namespace torvane::tray
