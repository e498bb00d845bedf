// Creating a file that must be new.
#include "platform/new_file.hpp"

#include "platform_fixture.hpp"

namespace torvane::platform::testing {
namespace {

using NewFile = TempFolderTest;

TEST_F(NewFile, AnEntryInThePlaceIsNeverWrittenThrough) {
  write_file(tmp_ / "target", "kept");
  fs::create_symlink(tmp_ / "target", tmp_ / "link");
  // This link's target does not exist, so an open that followed the link would create "nowhere";
  // that is why its absence is checked below.
  fs::create_symlink(tmp_ / "nowhere", tmp_ / "dangling");
  for (const char* name : {"target", "link", "dangling"}) {
    auto created = create_new_file(tmp_ / name, "new");
    ASSERT_FALSE(created) << name;
    EXPECT_EQ(created.error(), "File exists") << name;
  }
  EXPECT_EQ(read_file(tmp_ / "target"), "kept");
  EXPECT_FALSE(fs::exists(tmp_ / "nowhere"));
  ASSERT_TRUE(create_new_file(tmp_ / "fresh", "new"));
  EXPECT_EQ(read_file(tmp_ / "fresh"), "new");
}

TEST_F(NewFile, AWriteThatFailsLeavesNoFile) {
  Status created;
  {
    // The first 10 of the 100 bytes still fit, so the write fails with the file already begun and
    // it has to be deleted again. The inner scope lifts the limit before the checks.
    FileSizeLimit limit(10);
    created = create_new_file(tmp_ / "header", std::string(100, 'h'));
  }
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "File too large");
  EXPECT_FALSE(fs::exists(tmp_ / "header"));
}

}  // namespace
}  // namespace torvane::platform::testing
