#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "storage/project_commands.hpp"

namespace fs = std::filesystem;
using namespace torvane;

// A project name is one folder inside the workspaces folder: names that
// would lead elsewhere are refused and create nothing.
TEST(ProjectFolder, NamesThatWouldLeaveTheWorkspacesFolderAreRefused) {
  fs::path root = fs::temp_directory_path() / ("tv-escape-" + std::to_string(::getpid()));
  fs::create_directories(root / "home");
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("TORVANE_CODING_AGENT_DIR", (root / "store").c_str(), 1);
  for (std::string name : {"../outside", "/abs-outside", "..", ".", "a/b"}) {
    auto r = storage::create_new_project(name, "");
    EXPECT_FALSE(r.ok()) << name;
  }
  EXPECT_FALSE(fs::exists(root / "home" / ".torvane" / "outside"));
  EXPECT_FALSE(fs::exists("/abs-outside"));
  auto ok = storage::create_new_project("fine", "");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_TRUE(fs::is_directory(root / "home" / ".torvane" / "workspaces" / "fine"));
  fs::remove_all(root);
}
