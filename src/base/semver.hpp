#pragma once
// Semantic versions: "MAJOR.MINOR.PATCH[-pre][+build]".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvane {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
  std::string to_string() const;
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]"; nullopt when it is no version.
std::optional<SemVer> parse_semver(std::string_view text);

// Semantic-version order (the build part does not count): <0, 0 or >0.
int compare_versions(const SemVer& a, const SemVer& b);

}  // namespace torvane
