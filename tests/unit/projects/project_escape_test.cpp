#include <gtest/gtest.h>

#include <filesystem>

#include "storage/projects/project_commands.hpp"
#include "unit/storage/storage_fixture.hpp"

namespace torvane::storage {
namespace {
namespace fs = std::filesystem;
using ProjectFolder = testing::StoreTest;

// A project name is one folder inside the workspaces folder: names that
// would lead elsewhere are refused and create nothing.
TEST_F(ProjectFolder, NamesThatWouldLeaveTheWorkspacesFolderAreRefused) {
  for (std::string name : {"../outside", "/abs-outside", "..", ".", "a/b"}) {
    auto r = create_new_project(name, "");
    EXPECT_FALSE(r.ok()) << name;
  }
  EXPECT_FALSE(fs::exists(home_ / ".torvane" / "outside"));
  EXPECT_FALSE(fs::exists("/abs-outside"));
  auto ok = create_new_project("fine", "");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_TRUE(fs::is_directory(home_ / ".torvane" / "workspaces" / "fine"));
}

}  // namespace
}  // namespace torvane::storage
