// Copying the daemon runner scripts into the storage root.
#include "storage/runner_scripts.hpp"

#include "storage_fixture.hpp"

namespace torvane::storage {
namespace {
using storage::testing::read_file;
using storage::testing::write_file;
namespace fs = std::filesystem;

// Checks the copying of the two runner scripts with real folders under tmp_ as sources and root_
// as the target. Each test fills some sources, runs the copy once and reads the target back. The
// order of the source list decides which file wins, separately for each script name.
class RunnerScripts : public storage::testing::StoreTest {};

TEST_F(RunnerScripts, CopiesEachRunnerScriptFromTheFirstSourceThatExists) {
  fs::path first = tmp_ / "checkout", second = tmp_ / "packages", third = tmp_ / "sidecar";
  write_file(third / "daemon-runner.mjs", "third runner");
  write_file(third / "daemon-runner.bundle.mjs", "third bundle");
  write_file(second / "daemon-runner.bundle.mjs", "second bundle");
  write_file(root_ / "daemon-runner.mjs", "stale");

  // The folder first is never created and second holds only the bundle, so daemon-runner.mjs comes
  // from third and overwrites the stale copy.
  copy_runner_scripts_from(root_, {first, second, third});
  EXPECT_EQ(read_file(root_ / "daemon-runner.bundle.mjs"), "second bundle");
  EXPECT_EQ(read_file(root_ / "daemon-runner.mjs"), "third runner");
}

TEST_F(RunnerScripts, AFolderInTheWayStopsTheSearchForThatName) {
  fs::path second = tmp_ / "packages", third = tmp_ / "sidecar";
  fs::create_directories(second / "daemon-runner.mjs");
  write_file(third / "daemon-runner.mjs", "third runner");
  write_file(root_ / "daemon-runner.bundle.mjs", "left from an earlier run");

  // No source holds the bundle, so the copy already in the root must stay.
  copy_runner_scripts_from(root_, {second, third});
  EXPECT_FALSE(fs::exists(root_ / "daemon-runner.mjs"));
  EXPECT_EQ(read_file(root_ / "daemon-runner.bundle.mjs"), "left from an earlier run");
}

TEST_F(RunnerScripts, DefaultSourcesEndWithTheFoldersUnderTheCurrentFolder) {
  auto dirs = default_runner_source_dirs();
  ASSERT_GE(dirs.size(), 2u);
  EXPECT_EQ(dirs[dirs.size() - 2], fs::path("packages/desktop/sidecar"));
  EXPECT_EQ(dirs.back(), fs::path("sidecar"));

  // The last two defaults are relative paths, so they resolve against the folder that is current
  // when the copy runs.
  fs::current_path(tmp_);
  write_file(tmp_ / "sidecar" / "daemon-runner.mjs", "from cwd");
  copy_runner_scripts(root_);
  EXPECT_EQ(read_file(root_ / "daemon-runner.mjs"), "from cwd");
}

}  // namespace
}  // namespace torvane::storage
