// Replacing a file through a temporary one: modes, names, links and writers
// that share the temporary name.
#include <future>
#include <vector>

#include "account_fixture.hpp"
#include "platform/atomic_file.hpp"

namespace torvane::platform {
namespace {

using namespace account_testing;

class AtomicFile : public AccountTest {
 protected:
  // The base SetUp has to run first: it sets root_ but leaves that folder uncreated, and the tests
  // here put files and links straight into it.
  void SetUp() override {
    AccountTest::SetUp();
    fs::create_directories(root_);
  }
  fs::path target() const { return root_ / "file.json"; }
};

TEST_F(AtomicFile, ModeIsExactWhateverTheUmask) {
  for (TempName naming : {TempName::Unique, TempName::Shared}) {
    // A umask of 0277 would cut a plain 0600 creation down to 0400, while 0 takes nothing away, so
    // an exact 0600 under both shows that the umask has no say.
    for (mode_t mask : {mode_t{0}, mode_t{0277}}) {
      // The umask belongs to the whole process, so it is put back before the assertions, which may
      // leave the test early.
      auto old = ::umask(mask);
      auto failure = replace_file_atomically(target(), "x", {.temp_name = naming});
      ::umask(old);
      ASSERT_FALSE(failure) << failure->text;
      EXPECT_EQ(file_mode(target()), 0600u) << "umask " << mask;
    }
  }
  // The target already exists with 0600 from the loop; the new file takes the requested 0400 +
  // 0040 and inherits nothing.
  auto failure = replace_file_atomically(target(), "x", {.mode = fs::perms::owner_read | fs::perms::group_read});
  ASSERT_FALSE(failure);
  EXPECT_EQ(file_mode(target()), 0440u);
}

TEST_F(AtomicFile, ReplacesContentAndLeavesNoTemporaryFile) {
  write_file(target(), "old content that is longer");
  for (TempName naming : {TempName::Unique, TempName::Shared}) {
    ASSERT_FALSE(replace_file_atomically(target(), "new", {.temp_name = naming}));
    EXPECT_EQ(read_file(target()), "new");
    // Counting entries covers both namings, since a unique temporary name cannot be known
    // beforehand.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_)) ++entries;
    EXPECT_EQ(entries, 1u);
  }
}

TEST_F(AtomicFile, TemporaryNames) {
  EXPECT_EQ(temp_path_for(target(), TempName::Shared), root_ / "file.json.tmp");
  auto unique = temp_path_for(target(), TempName::Unique).filename().string();
  // "file.json." has 10 characters, the UUID 36 and the ending 4, so the name has 50 and the UUID
  // starts at index 10.
  ASSERT_EQ(unique.size(), std::string("file.json.").size() + 36 + 4);
  EXPECT_TRUE(storage::testing::is_uuid_v4(unique.substr(10, 36))) << unique;
  EXPECT_NE(temp_path_for(target(), TempName::Unique), temp_path_for(target(), TempName::Unique));
}

TEST_F(AtomicFile, ALinkAtTheTemporaryNameIsRefusedNotFollowed) {
  auto outside = tmp_ / "outside";
  write_file(outside, "outside");
  fs::create_symlink(outside, temp_path_for(target(), TempName::Shared));
  auto failure = replace_file_atomically(target(), "secret", {.temp_name = TempName::Shared});
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->step, ReplaceFailure::Step::Write);
  EXPECT_EQ(read_file(outside), "outside");
  EXPECT_FALSE(fs::exists(target()));
}

TEST_F(AtomicFile, ARenameThatFailsIsAStoreFailure) {
  // A plain file cannot be renamed over a folder, so the temporary file gets written and only the
  // last step fails.
  fs::create_directories(target() / "occupied");
  auto failure = replace_file_atomically(target(), "x");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->step, ReplaceFailure::Step::Store);
  EXPECT_FALSE(failure->text.empty());
}

// Each writer repeats one letter at a length of its own: 'a' 1000 times, 'b' 71000 times, up to
// 'f' 351000 times. The first letter read therefore tells which length and content the whole file
// must have.
TEST_F(AtomicFile, WritersSharingTheTemporaryNameNeverMixTheirBytes) {
  std::vector<std::future<bool>> writers;
  for (int w = 0; w < 6; ++w) {
    writers.push_back(std::async(std::launch::async, [this, w] {
      // Sizes far apart: a torn or mixed file would show.
      std::string bytes(static_cast<std::size_t>(1000 + w * 70000), static_cast<char>('a' + w));
      for (int i = 0; i < 40; ++i)
        if (replace_file_atomically(target(), bytes, {.temp_name = TempName::Shared})) return false;
      return true;
    }));
  }
  std::vector<std::string> seen;
  for (int i = 0; i < 200; ++i) seen.push_back(read_file(target()));
  for (auto& w : writers) EXPECT_TRUE(w.get());
  // Read after all writers are done, so at least one sample holds text even if the 200 reads above
  // came too early.
  seen.push_back(read_file(target()));
  for (const auto& text : seen) {
    if (text.empty()) continue;  // not written yet
    char c = text.front();
    // A text starting with 'c' must have 1000 + 2 * 70000 = 141000 bytes.
    EXPECT_EQ(text.size(), static_cast<std::size_t>(1000 + (c - 'a') * 70000));
    EXPECT_EQ(text.find_first_not_of(c), std::string::npos);
  }
}

}  // namespace
}  // namespace torvane::platform
