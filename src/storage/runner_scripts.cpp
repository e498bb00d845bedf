/*
 * Fills the storage root with the runner scripts by searching a list of source folders in order of
 * preference. The default list is built separately from the copying, so the copy can also be run
 * with other folders.
 */
#include "storage/runner_scripts.hpp"

#include <string>
#include <system_error>

#include "storage/file_text.hpp"

#ifndef TORVANE_DEV_CHECKOUT_DIR
#define TORVANE_DEV_CHECKOUT_DIR ""
#endif

namespace torvane::storage {
namespace fs = std::filesystem;

std::vector<fs::path> default_runner_source_dirs() {
  std::vector<fs::path> dirs;
  std::string checkout = TORVANE_DEV_CHECKOUT_DIR;
  if (!checkout.empty()) dirs.push_back(fs::path(checkout) / "packages/desktop/sidecar");
  dirs.emplace_back("packages/desktop/sidecar");
  dirs.emplace_back("sidecar");
  return dirs;
}

// The search starts over for each name, so the two scripts may come from different folders.
// Passing ec keeps a failed copy from throwing, and the loop then goes on to the next name.
void copy_runner_scripts_from(const fs::path& root, const std::vector<fs::path>& source_dirs) {
  std::error_code ec;
  for (const char* name : kRunnerScriptNames) {
    for (const auto& dir : source_dirs) {
      fs::path source = dir / name;
      if (!metadata_readable(source)) continue;
      // Only the first source that exists is tried, whatever the copy reports.
      fs::copy_file(source, root / name, fs::copy_options::overwrite_existing, ec);
      break;
    }
  }
}

void copy_runner_scripts(const fs::path& root) { copy_runner_scripts_from(root, default_runner_source_dirs()); }

}  // namespace torvane::storage
