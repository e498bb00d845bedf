// Opening files that may be anything: only regular files are read, and no
// opening waits on a named pipe.
#include "platform/file_read.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <thread>

#include "platform_fixture.hpp"
#include "unit/special_files.hpp"

namespace torvane::platform::testing {
namespace {

using test_support::answer_of;
using test_support::link_to_endless_bytes;
using test_support::make_fifo;

class FileRead : public TempFolderTest {};

// The limit of 1 << 20 bytes (1,048,576) keeps the read finite even if an endless file were opened
// by mistake. EXPECT is used because ASSERT cannot stand in a function that returns a value.
std::string whole(const FileHandle& file) {
  std::string out;
  EXPECT_TRUE(read_at_most(file, 1 << 20, out));
  return out;
}

TEST_F(FileRead, OnlyRegularFilesOpenAndNothingWaits) {
  write_file(tmp_ / "file", "text");
  fs::create_symlink(tmp_ / "file", tmp_ / "link");
  fs::create_directories(tmp_ / "folder");
  ASSERT_TRUE(make_fifo(tmp_ / "pipe"));
  fs::create_symlink(tmp_ / "pipe", tmp_ / "link-to-pipe");
  link_to_endless_bytes(tmp_ / "endless");
  // The expected text is either the file's content, the error's words, or "<missing>" for an
  // opening that succeeds without a file.
  struct Case {
    const char* name;
    LastLink last_link;
    std::string outcome;  // the text read, or the error
  } cases[] = {
      {"file", LastLink::Follow, "text"},
      {"link", LastLink::Follow, "text"},
      {"link", LastLink::Refuse, "Too many levels of symbolic links"},
      {"folder", LastLink::Follow, "Is a directory"},
      {"pipe", LastLink::Follow, kNotARegularFile},
      {"pipe", LastLink::Refuse, kNotARegularFile},
      {"link-to-pipe", LastLink::Follow, kNotARegularFile},
      {"endless", LastLink::Follow, kNotARegularFile},
      {"missing", LastLink::Follow, "<missing>"},
  };
  for (const auto& c : cases) {
    // An empty answer means the opening did not come back, which is how a wait on the pipe shows
    // up as a failed test rather than a hanging one.
    auto opened = answer_of([&] { return open_regular_file_if_exists(tmp_ / c.name, c.last_link); },
                            {tmp_ / "pipe"});
    ASSERT_TRUE(opened) << c.name << " waited";
    // Peels off one layer at a time: the result of the opening, then the optional file inside it,
    // then the handle. "pipe" stops at the first with an error, "missing" at the second, and
    // "file" is read.
    std::string outcome = !*opened ? opened->error() : !**opened ? "<missing>" : whole(***opened);
    EXPECT_EQ(outcome, c.outcome) << c.name;
  }
  // Without "if_exists" in the name, a missing file is an error and not an empty success.
  EXPECT_EQ(open_regular_file(tmp_ / "missing").error(), "No such file or directory");
  EXPECT_EQ(read_file_if_exists(tmp_ / "pipe").error(), kNotARegularFile);
  EXPECT_EQ(read_file_if_exists(tmp_ / "endless").error(), kNotARegularFile);
  EXPECT_FALSE(*read_file_if_exists(tmp_ / "missing"));
  std::string bytes;
  // Here the returned value is the failure itself, so a set value means the read was refused, the
  // reverse of the calls above.
  auto failure = read_file_prefix_without_following(tmp_ / "pipe", 10, bytes);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->text, kNotARegularFile);
}

TEST_F(FileRead, ReadsStopAtTheLimit) {
  write_file(tmp_ / "file", "0123456789");
  auto file = open_regular_file(tmp_ / "file");
  ASSERT_TRUE(file) << file.error();
  std::string out;
  ASSERT_TRUE(read_at_most(*file, 4, out));
  EXPECT_EQ(out, "0123");
  // The second read starts at the beginning again and replaces what `out` held: the result is
  // "0123456789", not "456789" or the two reads joined. A limit beyond the end of the file is no
  // error.
  ASSERT_TRUE(read_at_most(*file, 100, out));
  EXPECT_EQ(out, "0123456789");
}

TEST_F(FileRead, FilesInsideAFolderNeverLeadOutOfIt) {
  const fs::path folder = tmp_ / "repo";
  write_file(tmp_ / "secret", "outside");
  write_file(tmp_ / "repo-two" / "file", "a sibling whose name begins like the folder's");
  write_file(folder / "src" / "main.rs", "inside");
  fs::create_symlink("src/main.rs", folder / "inner-link");
  fs::create_symlink(tmp_ / "secret", folder / "README.md");
  fs::create_symlink("../secret", folder / "relative-out");
  fs::create_symlink(tmp_, folder / "up");
  // The path of "repo-two" begins with the path of "repo", so comparing the two as plain strings
  // would count this target as inside.
  fs::create_symlink(tmp_ / "repo-two", folder / "sibling");
  // When the folder itself is named through a link, absolute links in it still point to its real
  // path, so both names must lead to the same inside.
  fs::create_symlink(folder, tmp_ / "folder-link");
  // A relative target counts from the folder holding the link, so src/again is src itself and
  // src/again/again/main.rs comes back to src/main.rs.
  fs::create_symlink("../src", folder / "src" / "again");
  fs::create_symlink(folder / "src" / "main.rs", folder / "absolute-inner-link");
  fs::create_symlink(folder / "src", folder / "absolute-inner-folder");
  fs::create_symlink("/proc/self/environ", folder / "environ");
  ASSERT_TRUE(make_fifo(folder / "package.json"));
  link_to_endless_bytes(folder / "Cargo.toml");
  // A path that leads outside gets the same answer as a name that does not exist, whereas a pipe
  // lying inside is reported as an error.
  struct Case {
    fs::path folder, relative;
    std::string outcome;
  } cases[] = {
      {folder, "src/main.rs", "inside"},
      {folder, "inner-link", "inside"},
      {folder, "src/../src/main.rs", "inside"},
      {folder, "src/again/again/main.rs", "inside"},
      {tmp_ / "folder-link", "src/main.rs", "inside"},
      {folder, "absolute-inner-link", "inside"},
      {folder, "absolute-inner-folder/main.rs", "inside"},
      {tmp_ / "folder-link", "absolute-inner-link", "inside"},
      {folder, "environ", "<missing>"},
      {folder, "README.md", "<missing>"},
      {folder, "relative-out", "<missing>"},
      {folder, "up/secret", "<missing>"},
      {folder, "../secret", "<missing>"},
      {folder, tmp_ / "secret", "<missing>"},
      {folder, "sibling/file", "<missing>"},
      {folder, "missing", "<missing>"},
      {folder, "package.json", kNotARegularFile},
      {folder, "Cargo.toml", "<missing>"},  // /dev/zero lies outside
  };
  for (const auto& c : cases) {
    auto opened = answer_of([&] { return open_regular_file_inside(c.folder, c.relative); }, {folder / "package.json"});
    ASSERT_TRUE(opened) << c.relative << " waited";
    std::string outcome = !*opened ? opened->error() : !**opened ? "<missing>" : whole(***opened);
    EXPECT_EQ(outcome, c.outcome) << c.folder << " " << c.relative;
  }
}

// Another writer in the checkout (a second user, a sync client) may swap a
// sub-folder for a link to an outside folder and back at any moment; what is
// opened must lie inside all the same.
TEST_F(FileRead, ASubFolderSwappedForALinkNeverLeadsOutOfTheFolder) {
  const fs::path folder = tmp_ / "repo";
  write_file(folder / "sub" / "file", "inside");
  write_file(tmp_ / "outside" / "file", "outside");
  fs::create_symlink(tmp_ / "outside", folder / "link");
  // `swapping` turns false when the swapper ends, so the loop below does not wait forever for
  // swaps that no longer come.
  std::atomic<bool> stop{false}, swapping{true};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    // One step each: "sub" is always there, a folder or a link.
    while (!stop && ::renameat2(AT_FDCWD, (folder / "sub").c_str(), AT_FDCWD, (folder / "link").c_str(),
                                RENAME_EXCHANGE) == 0)
      ++swaps;
    swapping = false;
  });
  int outside = 0;
  // Runs at least 20000 rounds, and longer until 20000 swaps are done as well, so that a fast
  // reader does not finish before the swapper has got going.
  for (int round = 0; round < 20000 || (swaps < 20000 && swapping); ++round) {
    auto opened = open_regular_file_inside(folder, "sub/file");
    // An error or a missing file is a fair answer in the middle of a swap; only reading the
    // outside text counts against the opening.
    if (opened && *opened && whole(**opened) == "outside") ++outside;
  }
  // Must be set before the join, since the swapper otherwise leaves its loop only when a rename
  // fails.
  stop = true;
  swapper.join();
  // Too few swaps would make the zero below mean little, so their number is checked too.
  EXPECT_GE(swaps, 20000) << "the swaps broke off";
  EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace torvane::platform::testing
