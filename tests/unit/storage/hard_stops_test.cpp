// Writes that meet a full disk, a kill in the middle or a symbolic link: the
// store keeps every file whole and never writes outside itself.
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "storage/projects/project_commands.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/side_lists.hpp"
#include "storage_fixture.hpp"

namespace torvane::storage::testing {
namespace {

// The first n characters of each message, each followed by a bar. A failed read gives its error in
// angle brackets, so a comparison fails with the reason in view.
std::string message_text(const std::string& session_id, std::size_t n) {
  auto read = read_session_messages(session_id);
  if (!read) return "<" + read.error() + ">";
  std::string out;
  for (const auto& m : (*read)["messages"]) out += std::string(m["text"]).substr(0, n) + "|";
  return out;
}

// Uses EXPECT and an empty id on failure, because ASSERT only works in functions that return void.
std::string new_session() {
  auto created = create_shared_session(std::nullopt, std::string("/w/demo"), std::nullopt);
  EXPECT_TRUE(created) << created.error();
  return created ? std::string((*created)["id"]) : "";
}

// The storage root on a tmpfs of 256 KiB, so that a test can fill it.
class FullDisk : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    disk_ = tmp_ / "disk";
    fs::create_directories(disk_);
    if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=256k") != 0)
      GTEST_SKIP() << "a full disk needs a tmpfs, and mounting one failed: " << std::strerror(errno)
                   << " (the test runs as root in CI)";
    // Set only once the mount has succeeded: TearDown runs after a skip too, and must not unmount
    // what was never mounted.
    mounted_ = true;
    root_env_.set(disk_.string());
    // Has to follow the mount, which hides whatever the directory held before.
    fs::create_directories(disk_ / "sessions");
  }
  void TearDown() override {
    // Comes before the base class's teardown, while the mount point is still in place. MNT_DETACH
    // lets it succeed even if a file on the disk is still open.
    if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
    StoreTest::TearDown();
  }
  // Takes every free block of the disk.
  void fill() {
    // Flushing after each block brings the disk's error into the stream, and the next write then
    // ends the loop. The bound of 1000 blocks is about 4 MB, far more than the 256 KiB there are.
    std::ofstream out(disk_ / "filler", std::ios::binary);
    std::string block(4096, 'f');
    for (int i = 0; i < 1000 && out.write(block.data(), block.size()); ++i) out.flush();
  }
  void unfill() { fs::remove(disk_ / "filler"); }

  fs::path disk_;
  bool mounted_ = false;
};

TEST_F(FullDisk, AFailedAppendLeavesTheFileWholeAndTheNextOneKept) {
  std::string id = new_session();
  ASSERT_TRUE(append_session_message(id, "user", "first", std::nullopt));
  fs::path file = std::string((*read_session_messages(id))["filePath"]);
  const std::string before = read_file(file);
  fill();
  // The message is large on purpose: a short one could still fit in the unused end of the file's
  // last page, which needs no new block.
  auto failed = append_session_message(id, "assistant", std::string(64 * 1024, 'x'), std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Failed to write message: No space left on device");
  // Part of the line may have reached the file before the disk ran out, so equal contents mean no
  // piece of it stays behind.
  EXPECT_EQ(read_file(file), before);
  unfill();
  ASSERT_TRUE(append_session_message(id, "user", "second", std::nullopt));
  EXPECT_EQ(message_text(id, 10), "first|second|");
}

TEST_F(FullDisk, ASessionThatCannotBeCreatedLeavesNoFileBehind) {
  // The first session is made while there is room, and shows which folder the second one would go
  // to.
  const fs::path folder = fs::path(std::string((*read_session_messages(new_session()))["filePath"])).parent_path();
  fill();
  auto failed = create_shared_session(std::nullopt, std::string("/w/demo"), std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Failed to create session file: No space left on device");
  std::size_t files = 0;
  // Adds one for each session file; the only one expected is the first session's.
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.path().extension() == ".jsonl";
  EXPECT_EQ(files, 1u) << "a header that could not be written left its file";
}

TEST_F(FullDisk, ProjectCreationFailsAndLeavesTheRegistryWhole) {
  // The project folders lie outside the small disk, so only the registry's write can run out of
  // space.
  ASSERT_TRUE(create_new_project("one", (tmp_ / "one").string()));
  const std::string before = read_file(disk_ / "projects.json");
  fill();
  auto failed = create_new_project("two", (tmp_ / "two").string());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Failed to write projects.json: No space left on device");
  EXPECT_EQ(read_file(disk_ / "projects.json"), before);
  auto pinned = pin_session("some-session", true);
  ASSERT_FALSE(pinned);
  EXPECT_EQ(pinned.error(), "Failed to write pinned_sessions.json: No space left on device");
}

TEST_F(StoreTest, AnAppendAfterABrokenLastLineStartsOnANewLine) {
  std::string id = new_session();
  fs::path file = std::string((*read_session_messages(id))["filePath"]);
  // The added line stops inside a string and has no newline. An append that simply wrote at the
  // end would run into it, and both messages would be lost.
  write_file(file, read_file(file) + R"({"type":"message","message":{"role":"user","content":"cut of)");
  ASSERT_TRUE(append_session_message(id, "user", "kept", std::nullopt));
  auto lines = split_lines(read_file(file));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(json::parse(lines[2])["message"]["content"][0]["text"], "kept");
  EXPECT_EQ(message_text(id, 10), "kept|");
}

TEST_F(StoreTest, WritesReplaceLinksAndNeverTheirTargets) {
  std::string id = new_session();
  fs::path outside = tmp_ / "outside";
  const std::string system_text = "a file outside the store\n";
  // Resets the outside file, then puts a link to it in place of the given file. Removing a link
  // removes the link itself, not its target.
  auto link_to_outside = [&](const fs::path& link) {
    write_file(outside, system_text);
    fs::remove(link);
    fs::create_symlink(outside, link);
  };

  // A session file that is a link: reading goes through it, appending does not.
  fs::path session = std::string((*read_session_messages(id))["filePath"]);
  // The outside file gets the session's own text, so the link reads as a valid session and the
  // append can only fail because it is a link.
  write_file(outside, read_file(session));
  fs::remove(session);
  fs::create_symlink(outside, session);
  const std::string session_text = read_file(outside);
  auto appended = append_session_message(id, "user", "x", std::nullopt);
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error().rfind("Failed to open file for appending: ", 0), 0u) << appended.error();
  EXPECT_EQ(read_file(outside), session_text);

  // The index file, a side list and the registry: the link itself is replaced.
  fs::path index = sessions() / (id + ".json");
  const std::string index_text = read_file(index);
  write_file(outside, index_text);
  fs::remove(index);
  fs::create_symlink(outside, index);
  ASSERT_TRUE(rename_session(id, "renamed"));
  EXPECT_EQ(read_file(outside), index_text);
  EXPECT_FALSE(fs::is_symlink(index));
  EXPECT_EQ(json::parse(read_file(index))["title"], "renamed");

  // The link's target is not JSON, so each list is also written anew from unreadable contents.
  // Both pins run each round, though only one of them meets the link.
  for (const char* name : {"pinned_sessions.json", "projects.json"}) {
    link_to_outside(root_ / name);
    ASSERT_TRUE(pin_session(id, true));
    ASSERT_TRUE(pin_project("p", true));
    EXPECT_EQ(read_file(outside), system_text) << name;
    EXPECT_FALSE(fs::is_symlink(root_ / name)) << name;
  }
}

TEST_F(StoreTest, AKillDuringTitleRewritesLeavesTheOldOrTheNewList) {
  SessionTitles titles;
  // So many titles make each rewrite long enough for a kill to land inside it.
  for (int i = 0; i < 20000; ++i) titles["session-" + std::to_string(i)] = "title " + std::to_string(i);
  ASSERT_TRUE(save_session_titles(titles));
  for (int round = 0; round < 20; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop, so it can't return into the test runner; only the kill
      // ends it.
      for (int n = 0;; ++n) {
        titles["session-0"] = "rewrite " + std::to_string(n);
        (void)save_session_titles(titles);
      }
    }
    // The wait grows from 5 ms to 62 ms over the rounds, so the kills land at different points of
    // a rewrite.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 3));
    ::kill(child, SIGKILL);
    // Waiting for the child to be gone means nothing is writing when the list is read.
    int status = 0;
    ::waitpid(child, &status, 0);
    SessionTitles read = load_session_titles();
    // A full count and an intact last title rule out a cut or empty list. The title of session-0
    // is not checked, since any of its values may be the one on disk.
    ASSERT_EQ(read.size(), titles.size()) << "round " << round;
    EXPECT_EQ(read["session-19999"], "title 19999");
  }
}

}  // namespace
}  // namespace torvane::storage::testing
