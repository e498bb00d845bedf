/*
 * Checks the project commands that start other programs: git for worktrees, a folder chooser, and
 * the desktop's file manager. Real git runs on temporary repositories, the chooser is passed in as
 * a function, and the desktop tools are replaced by scripts found through PATH. PATH belongs to
 * the whole process, so each test that changes it saves the old value and restores it before it
 * ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "git_fixture.hpp"
#include "storage/projects/project_commands.hpp"
#include "unit/storage/storage_fixture.hpp"

namespace torvane::storage {
namespace {
using testing::StoreTest;
using testing::write_file;
namespace fs = std::filesystem;

using SystemTools = StoreTest;

TEST_F(SystemTools, WorktreeBesideTheProject) {
  const fs::path app = tmp_ / "app";
  testing::make_repo(app, "main");
  auto made = create_permanent_worktree(app.string(), "feature1");
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made.value(), json((tmp_ / "app_worktree_feature1").string()));
  EXPECT_TRUE(fs::exists(tmp_ / "app_worktree_feature1" / ".git"));
  auto run = process::run_collect("git", {"-C", (tmp_ / "app_worktree_feature1").string(), "branch",
                                          "--show-current"});
  EXPECT_EQ(run->out, "feature1\n");

  // A trailing separator still names the folder app.
  auto again = create_permanent_worktree(app.string() + "/", "feature2");
  ASSERT_TRUE(again.ok()) << again.error();
  // std::filesystem gives "app/" an empty last part, so a name built straight from it would lack
  // "app".
  EXPECT_EQ(again.value(), json((tmp_ / "app_worktree_feature2").string()));

  // The branch and the folder exist since the first call, so git itself refuses, and its message
  // has to reach the caller.
  auto repeated = create_permanent_worktree(app.string(), "feature1");
  ASSERT_FALSE(repeated.ok());
  EXPECT_EQ(repeated.error().rfind("Git worktree failed: ", 0), 0u);
  EXPECT_NE(repeated.error().find("feature1"), std::string::npos);
}

TEST_F(SystemTools, WorktreeErrors) {
  EXPECT_EQ(create_permanent_worktree((tmp_ / "missing").string(), "x").error(), "Project path does not exist");
  write_file(tmp_ / "file", "x");
  // A plain file passes the test for existence, so the failure comes from git and carries the
  // other prefix.
  EXPECT_EQ(create_permanent_worktree((tmp_ / "file").string(), "x").error().rfind("Git worktree failed: ", 0), 0u);
  testing::make_repo(tmp_ / "r", "main");
  // Git would read a name with a leading dash as an option: "--detach" could make a worktree
  // without the branch that was asked for.
  for (const std::string name : {"--detach", "-q"}) {
    auto refused = create_permanent_worktree((tmp_ / "r").string(), name);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().rfind("Git worktree failed: ", 0), 0u);
  }
  EXPECT_FALSE(fs::exists(tmp_ / "r_worktree_--detach"));
  const std::string saved_path = std::getenv("PATH");
  ::setenv("PATH", (tmp_ / "empty-bin").c_str(), 1);
  auto no_git = create_permanent_worktree((tmp_ / "r").string(), "y");
  ::setenv("PATH", saved_path.c_str(), 1);
  ASSERT_FALSE(no_git.ok());
  // This prefix means git could not be started; "Git worktree failed: " means that it ran and
  // refused.
  EXPECT_EQ(no_git.error().rfind("Failed to execute git worktree: ", 0), 0u);
}

TEST_F(SystemTools, FolderChooserReplies) {
  using Chosen = Result<std::optional<std::string>>;
  // The line break behind the chosen path is cut off. No choice and a blank one both become null,
  // which is a success and not an error.
  EXPECT_EQ(select_project_folder([] { return Chosen(std::optional<std::string>("/a/b\n")); }).value(), json("/a/b"));
  EXPECT_EQ(select_project_folder([] { return Chosen(std::optional<std::string>()); }).value(), json(nullptr));
  EXPECT_EQ(select_project_folder([] { return Chosen(std::optional<std::string>("  ")); }).value(), json(nullptr));
  EXPECT_EQ(select_project_folder([] { return Chosen(err("no display")); }).error(),
            "Failed to run folder chooser: no display");
}

TEST_F(SystemTools, RevealWithoutFileManagerOrOpener) {
  const std::string saved_path = std::getenv("PATH");
  ::setenv("PATH", (tmp_ / "empty-bin").c_str(), 1);
  auto reply = reveal_in_finder((tmp_ / "missing").string());
  ::setenv("PATH", saved_path.c_str(), 1);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().rfind("Failed to open in Explorer: ", 0), 0u);
}

// Stand-ins for gdbus and xdg-open that record their arguments.
TEST_F(SystemTools, RevealAsksTheFileManagerElseOpensTheHoldingFolder) {
  const fs::path bin = tmp_ / "bin";
  const fs::path log = tmp_ / "calls.txt";
  // The script's exit code comes from GDBUS_EXIT, so the test can switch the file manager from
  // working to failing without rewriting it. Both scripts append to one log.
  write_file(bin / "gdbus", "#!/bin/sh\necho \"gdbus $*\" >> " + log.string() + "\nexit ${GDBUS_EXIT:-0}\n");
  write_file(bin / "xdg-open", "#!/bin/sh\necho \"xdg-open $*\" >> " + log.string() + "\n");
  fs::permissions(bin / "gdbus", fs::perms::owner_all);
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  write_file(tmp_ / "it's here" / "f.txt", "x");
  // The scripts' folder goes in front of the old PATH, so they are found before installed tools of
  // the same name.
  const std::string saved_path = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);

  EXPECT_EQ(reveal_in_finder((tmp_ / "it's here" / "f.txt").string()).value(), json(nullptr));
  // The address sits between single quotes in the argument, so the quote in "it's" must be written
  // as %27 or it would end the text early; the space becomes %20.
  EXPECT_NE(testing::read_file(log).find("['file://" + tmp_.string() + "/it%27s%20here/f.txt']"), std::string::npos);

  // Without this the gdbus line of the first call would satisfy the check for the second.
  fs::remove(log);
  ::setenv("GDBUS_EXIT", "1", 1);
  EXPECT_EQ(reveal_in_finder((tmp_ / "missing").string()).value(), json(nullptr));
  ::unsetenv("GDBUS_EXIT");
  ::setenv("PATH", saved_path.c_str(), 1);
  // The opener runs on its own; give it a moment to write.
  std::string calls;
  // Waits at most 100 times 20 ms, about two seconds, and stops as soon as the opener's line is
  // there.
  for (int i = 0; i < 100 && calls.find("xdg-open") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    calls = testing::read_file(log);
  }
  EXPECT_NE(calls.find("gdbus call"), std::string::npos);
  EXPECT_NE(calls.find("xdg-open " + tmp_.string() + "\n"), std::string::npos);  // home's holder
}

}  // namespace
}  // namespace torvane::storage
