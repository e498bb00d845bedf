/*
 * Writes a version as text, leaving out empty parts: 1.2.0, or 1.2.0-rc1+5 with both.
 */
#include "shell/context.hpp"

namespace torvane::shell {

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) text += "-" + pre;
  if (!build.empty()) text += "+" + build;
  return text;
}

}  // namespace torvane::shell
