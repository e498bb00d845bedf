#include "config/window_icon.hpp"

namespace torvane::config {
namespace {

// Geometry in eighths of a pixel, centred on the icon's middle.
constexpr int kUnit = 8;
constexpr int kCentre = 16 * kUnit;
constexpr int kRingOuter = 15 * kUnit;        // 15 px
constexpr int kRingInner = 23 * kUnit / 2;    // 11.5 px
constexpr int kDotRadius = 6 * kUnit;         // 6 px
constexpr int kSamples = 4;                   // 4 x 4 samples per pixel for smooth edges

struct Colour {
  std::uint8_t r, g, b;
};
constexpr Colour kRingColour{0x2B, 0x9C, 0xE0};
constexpr Colour kDotColour{0xE8, 0xF4, 0xFF};

constexpr std::array<std::uint8_t, kWindowIconBytes> draw_icon() {
  std::array<std::uint8_t, kWindowIconBytes> pixels{};
  for (int y = 0; y < static_cast<int>(kWindowIconSide); ++y) {
    for (int x = 0; x < static_cast<int>(kWindowIconSide); ++x) {
      int ring = 0, dot = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const int u = x * kUnit + sx * 2 + 1 - kCentre;
          const int v = y * kUnit + sy * 2 + 1 - kCentre;
          const int d2 = u * u + v * v;
          if (d2 <= kRingOuter * kRingOuter && d2 >= kRingInner * kRingInner) ++ring;
          if (d2 <= kDotRadius * kDotRadius) ++dot;
        }
      }
      // The ring and the dot never share a pixel, so one colour per pixel.
      const int covered = ring + dot;
      const Colour colour = dot > 0 ? kDotColour : kRingColour;
      const std::size_t at = (static_cast<std::size_t>(y) * kWindowIconSide + x) * 4;
      pixels[at] = covered ? colour.r : 0;
      pixels[at + 1] = covered ? colour.g : 0;
      pixels[at + 2] = covered ? colour.b : 0;
      pixels[at + 3] = static_cast<std::uint8_t>((covered * 255 + kSamples * kSamples / 2) /
                                                 (kSamples * kSamples));
    }
  }
  return pixels;
}

constexpr std::array<std::uint8_t, kWindowIconBytes> kPixels = draw_icon();

}  // namespace

const std::array<std::uint8_t, kWindowIconBytes>& default_window_icon_pixels() { return kPixels; }

}  // namespace torvane::config
