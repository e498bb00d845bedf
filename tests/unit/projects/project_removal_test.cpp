/*
 * Checks what remove_project takes away and what it must leave alone. The tests build sessions and
 * registry entries in a temporary store, remove a project by name, then look at the lists and at
 * the session files themselves. A removal reaches across several records at once: the registry,
 * the removed projects, the pinned and removed sessions, and the folders under sessions.
 */
#include <gtest/gtest.h>

#include "storage/projects/project_commands.hpp"
#include "storage/projects/project_registry.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/side_lists.hpp"
#include "unit/storage/storage_fixture.hpp"

namespace torvane::storage {
namespace {
using testing::read_file;
using testing::StoreTest;
using testing::write_file;
namespace fs = std::filesystem;

class ProjectRemoval : public StoreTest {
 protected:
  std::string make_session(const std::string& cwd) {
    auto made = create_shared_session(std::string("t"), cwd, std::nullopt);
    EXPECT_TRUE(made.ok());
    return made.ok() ? (*made)["id"].get<std::string>() : "";
  }
  // Goes through the public listing rather than the files, so it shows what a user of the store
  // would still see.
  std::vector<std::string> listed_session_ids() {
    std::vector<std::string> ids;
    const json listed = list_shared_sessions().value();
    for (const auto& s : listed) ids.push_back(s["id"].get<std::string>());
    return ids;
  }
  fs::path sessions() const { return root_ / "sessions"; }
};

TEST_F(ProjectRemoval, BlankNameTouchesNothing) {
  EXPECT_EQ(remove_project("  ").value(), json(nullptr));
  EXPECT_FALSE(fs::exists(root_ / "removed_projects.json"));
}

TEST_F(ProjectRemoval, RegistryEntryAndSessionsGo) {
  EXPECT_TRUE(save_projects({{"demo", "/work/demo", false, std::nullopt},
                 {"other", "/o", false, std::nullopt},
                 {"byPath", "demo", false, std::nullopt}}));
  const std::string pinned = make_session("/work/demo");
  // This folder differs from demo's registered path; its session belongs to demo through the last
  // part of the folder alone.
  const std::string plain = make_session("/elsewhere/demo");
  const std::string kept = make_session("/work/other");
  (void)pin_session(pinned, true);
  (void)pin_session(kept, true);

  EXPECT_EQ(remove_project(" demo ").value(), json(nullptr));
  // The registered path is recorded beside the trimmed name.
  EXPECT_EQ(load_removed_projects(), (TextList{"demo", "/work/demo"}));
  EXPECT_EQ(load_projects(), (std::vector<ProjectItem>{{"other", "/o", false, std::nullopt}}));
  EXPECT_EQ(load_pinned_sessions(), (TextList{kept}));
  const TextList removed = load_removed_sessions();
  EXPECT_TRUE(list_contains(removed, pinned));
  EXPECT_TRUE(list_contains(removed, plain));
  EXPECT_FALSE(fs::exists(sessions() / "--work-demo--"));
  EXPECT_FALSE(fs::exists(sessions() / (pinned + ".json")));
  EXPECT_EQ(listed_session_ids(), (std::vector<std::string>{kept}));

  // A second removal finds nothing more and keeps the same lists.
  const std::string before = read_file(root_ / "removed_projects.json");
  (void)remove_project("demo");
  EXPECT_EQ(read_file(root_ / "removed_projects.json"), before);
  EXPECT_EQ(load_removed_sessions(), removed);
}

// A session folder's name is the path with dashes for slashes, so "--src-app--" and
// "--src-my-app--" both end in "-app--". Matching on that ending would delete the sessions of
// my-app too.
TEST_F(ProjectRemoval, FoldersThatOnlyEndLikeTheProjectKeepOtherSessions) {
  const std::string mine = make_session("/src/app");
  const std::string theirs = make_session("/src/my-app");
  write_file(sessions() / "--src-my-app--" / "notes.txt", "user file");
  (void)remove_project("app");
  EXPECT_EQ(listed_session_ids(), (std::vector<std::string>{theirs}));
  EXPECT_EQ(read_file(sessions() / "--src-my-app--" / "notes.txt"), "user file");
  EXPECT_FALSE(fs::exists(sessions() / "--src-app--"));
  EXPECT_TRUE(list_contains(load_removed_sessions(), mine));
  EXPECT_FALSE(list_contains(load_removed_sessions(), theirs));
}

TEST_F(ProjectRemoval, StrayFilesAndIndexFiles) {
  const std::string moved = make_session("/x/demo");
  // Move the session file into a folder of another name.
  fs::path file;
  // The folder holds the one session file just made, whose name is not known here, so the loop
  // picks it up.
  for (const auto& e : fs::directory_iterator(sessions() / "--x-demo--")) file = e.path();
  fs::create_directories(sessions() / "misc");
  fs::rename(file, sessions() / "misc" / file.filename());
  // fs::remove throws on a folder that is not empty, so this relies on the file having been moved
  // out first.
  fs::remove(sessions() / "--x-demo--");
  write_file(sessions() / "noid.json", R"({"project":"demo"})");
  write_file(sessions() / "loose.jsonl", R"({"type":"session","project":"demo"})");
  write_file(sessions() / "broken.json", "{");
  (void)remove_project("demo");
  EXPECT_TRUE(fs::is_directory(sessions() / "misc"));
  EXPECT_TRUE(fs::is_empty(sessions() / "misc"));
  EXPECT_FALSE(fs::exists(sessions() / "noid.json"));
  EXPECT_TRUE(fs::exists(sessions() / "loose.jsonl"));
  EXPECT_EQ(read_file(sessions() / "broken.json"), "{");
  // The moved session is found by its content, not its folder. noid.json is deleted as well but
  // has no id to record, so the list holds one entry.
  EXPECT_EQ(load_removed_sessions(), (TextList{moved}));
}

TEST_F(ProjectRemoval, NoRegistryFileIsNotCreatedAndAnUnreadableOneIsKept) {
  (void)remove_project("demo");
  EXPECT_FALSE(fs::exists(root_ / "projects.json"));
  // The name is recorded as removed even when there was nothing to delete.
  EXPECT_EQ(load_removed_projects(), (TextList{"demo"}));
  write_file(root_ / "projects.json", "[{\"name\":\"x\"}]");
  (void)remove_project("x");
  EXPECT_EQ(read_file(root_ / "projects.json.unreadable"), "[{\"name\":\"x\"}]");
}

}  // namespace
}  // namespace torvane::storage
