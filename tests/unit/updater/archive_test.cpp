// Reading the program out of release archives made by the tar tool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include "base/crypto.hpp"
#include "base/process.hpp"
#include "shell/updater/archive.hpp"
#include "unit/storage/storage_fixture.hpp"

using namespace torvane;
using namespace torvane::shell::updater;
using storage::testing::read_file;
using storage::testing::write_file;
namespace fs = std::filesystem;

namespace {

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = fs::temp_directory_path() / ("torvane-archive-test-" + crypto::uuid_v4());
    fs::create_directories(tmp_ / "in");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(tmp_, ec);
  }
  // The mode is set explicitly because the archive records it, and the reader goes by it when no
  // file has the wanted name.
  void add(const std::string& path, const std::string& content, mode_t mode = 0644) {
    write_file(tmp_ / "in" / path, content);
    ::chmod((tmp_ / "in" / path).c_str(), mode);
  }
  // Packs whatever the "in" folder holds at the time of the call and overwrites the previous
  // archive, so a test can change the files and pack again.
  std::string pack(const std::vector<std::string>& extra_args = {}) {
    std::vector<std::string> args = {"-czf", (tmp_ / "a.tar.gz").string(), "-C", (tmp_ / "in").string()};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    // The path comes last, after the extra options; with -C the stored names are relative to "in".
    args.push_back(".");
    auto out = process::run_collect("tar", args);
    EXPECT_TRUE(out && out->status.success());
    return read_file(tmp_ / "a.tar.gz");
  }
  fs::path tmp_;
};

TEST_F(ArchiveTest, TheProgramIsFoundByNameOrAsTheOnlyExecutable) {
  // The folders alone take 120 + 1 + 60 = 181 bytes. GNU archives keep such names in a separate
  // record and pax archives in an extended header, so both formats are tried below.
  const std::string deep = std::string(120, 'd') + "/" + std::string(60, 'e');  // beyond the 100-byte name field
  add(deep + "/torvane-workbench", "the program", 0755);
  // A second executable, so that in the first round only the file name can decide.
  add("tools/helper", "a helper", 0755);
  add("README", "read me");
  for (const char* format : {"--format=gnu", "--format=pax"}) {
    auto got = executable_from_tar_gz(pack({format}), "torvane-workbench");
    ASSERT_TRUE(got) << format << ": " << got.error();
    EXPECT_EQ(*got, "the program") << format;
  }
  // Named otherwise: the only executable is taken, several are refused.
  auto several = executable_from_tar_gz(pack(), "torvane");
  ASSERT_FALSE(several);
  EXPECT_NE(several.error().find("several programs"), std::string::npos) << several.error();
  // This leaves one executable; README has mode 0644 and does not count.
  fs::remove(tmp_ / "in" / "tools" / "helper");
  auto only = executable_from_tar_gz(pack(), "torvane");
  ASSERT_TRUE(only) << only.error();
  EXPECT_EQ(*only, "the program");
}

TEST_F(ArchiveTest, DamagedArchivesAreRefused) {
  add("torvane-workbench", std::string(100'000, 'p'), 0755);
  std::string good = pack();
  // The undamaged archive must be readable, or the refusals below would prove nothing about
  // damage.
  ASSERT_TRUE(executable_from_tar_gz(good, "torvane-workbench"));
  struct Case {
    const char* name;
    std::string data;
  };
  const Case cases[] = {
      {"cut short", good.substr(0, good.size() / 2)},
      {"not gzip", "plain text, not an archive"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    auto got = executable_from_tar_gz(c.data, "torvane-workbench");
    EXPECT_FALSE(got) << c.name;
  }
  // This archive is intact but has no executable, so it gets an error of its own.
  add("README", "only text");
  fs::remove(tmp_ / "in" / "torvane-workbench");
  auto none = executable_from_tar_gz(pack(), "torvane-workbench");
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("holds no program"), std::string::npos) << none.error();
}

// A gzip stream of `size` zero bytes: a few hundred KiB that inflate to far
// more than any release.
std::string gzip_of_zeros(std::size_t size) {
  // Zeroed allocator fields make zlib use its default allocation functions.
  z_stream z{};
  // Adding 16 to the window bits asks for a gzip wrapper in place of the zlib one. Z_RLE looks
  // only for runs of one byte, which is quick and enough for zeros.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_RLE), Z_OK);
  std::vector<unsigned char> zeros(1 << 20, 0), out(1 << 16);
  std::string gz;
  for (std::size_t left = size; left > 0 || z.avail_in > 0;) {
    if (z.avail_in == 0) {
      std::size_t piece = std::min(left, zeros.size());
      z.next_in = zeros.data();
      z.avail_in = static_cast<uInt>(piece);
      left -= piece;
    }
    // left has already been reduced, so the last piece itself goes in with Z_FINISH.
    int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A full output buffer means deflate may hold more, so it is called again until it leaves
    // room. By then it has used up the input, and the next round can load a new piece.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      gz.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&z);
  return gz;
}

TEST_F(ArchiveTest, AStreamThatInflatesPastTheBoundIsRefusedWhileItInflates) {
  // 600 MiB of zeros, 88 MiB above the bound of 512 MiB.
  std::string bomb = gzip_of_zeros(std::size_t(600) << 20);
  // The archive itself stays below 1 MiB, so a limit on its packed size cannot be what refuses it.
  ASSERT_LT(bomb.size(), std::size_t(1) << 20);
  auto got = executable_from_tar_gz(bomb, "torvane-workbench");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "the update archive unpacks to more than 512 MiB");
}

}  // namespace
