// Which file an update replaces: the AppImage only when this program runs
// from it, never one named by an APPIMAGE inherited from another program.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "base/crypto.hpp"
#include "platform/mount_table.hpp"
#include "platform/process_paths.hpp"
#include "shell/updater/install.hpp"
#include "unit/storage/storage_fixture.hpp"

using namespace torvane;
using namespace torvane::shell::updater;
namespace fs = std::filesystem;

namespace {

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// One line of a mountinfo table: the folder mounted with a file system of
// that type, written the way the kernel writes it for a FUSE mount.
std::string mount_line(const fs::path& folder, const std::string& type) {
  return "1520 1187 0:112 / " + folder.string() + " ro,nosuid,nodev,relatime shared:642 - " + type + " " +
         type.substr(type.find('.') + 1) + " ro,user_id=1000,group_id=1000\n";
}

// The mounts every table below has: none of them is at a folder in question.
const std::string kSystemMounts =
    "25 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
    "26 25 0:23 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "27 25 0:24 / /tmp rw,nosuid,nodev shared:13 - tmpfs tmpfs rw,size=8G\n";

TEST(UpdaterProgramFile, AnAppImageCountsOnlyWhenThisProgramRunsFromItsMount) {
  const fs::path tmp = fs::temp_directory_path() / ("torvane-program-file-" + crypto::uuid_v4());
  const fs::path image = tmp / "Other-Tool.AppImage";
  storage::testing::write_file(image, "another program's image");
  const fs::path exe = *platform::current_executable();
  const fs::path own_folder = exe.parent_path();
  const std::string image_mount = mount_line(own_folder, "fuse.Other-Tool.AppImage");

  struct Case {
    const char* name;
    std::optional<std::string> appimage;
    std::optional<std::string> appdir;
    std::string mounts;  // besides kSystemMounts
    fs::path expected;
  };
  const Case cases[] = {
      {"no image", std::nullopt, std::nullopt, "", exe},
      {"inherited image, no mount", image.string(), std::nullopt, "", exe},
      {"inherited image and mount of another program", image.string(), tmp.string(),
       mount_line(tmp, "fuse.Other-Tool.AppImage"), exe},
      {"inherited image, running from an extracted folder", image.string(), own_folder.string(), "", exe},
      {"running inside the image's mount", image.string(), own_folder.string(), image_mount, image},
      {"mount written with a final slash", image.string(), own_folder.string() + "/", image_mount, image},
      {"running inside the mount of another image", image.string(), own_folder.string(),
       mount_line(own_folder, "fuse.Torvane-Workbench.AppImage"), exe},
      {"running inside a FUSE mount of another kind", image.string(), own_folder.string(),
       mount_line(own_folder, "fuse.sshfs"), exe},
      {"the image's mount covered by a later one", image.string(), own_folder.string(),
       image_mount + mount_line(own_folder, "fuse.sshfs"), exe},
      {"a mount of the image elsewhere", image.string(), own_folder.string(),
       mount_line(own_folder / "sub", "fuse.Other-Tool.AppImage") +
           mount_line(own_folder.parent_path(), "fuse.Other-Tool.AppImage"),
       exe},
      {"mount of our own, image file gone", (tmp / "missing.AppImage").string(), own_folder.string(), image_mount, exe},
      {"relative image path", "Other-Tool.AppImage", own_folder.string(), image_mount, exe},
  };
  for (const auto& c : cases) {
    const fs::path table = tmp / "mountinfo";
    storage::testing::write_file(table, kSystemMounts + c.mounts);
    ScopedEnv appimage("APPIMAGE", c.appimage);
    ScopedEnv appdir("APPDIR", c.appdir);
    auto got = running_program_file(table);
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << c.name;
  }
  std::error_code ec;
  fs::remove_all(tmp, ec);
}

TEST(UpdaterProgramFile, TheMountTableIsReadAsTheKernelWritesIt) {
  const fs::path tmp = fs::temp_directory_path() / ("torvane-mount-table-" + crypto::uuid_v4());
  const fs::path table = tmp / "mountinfo";
  // A blank in a path or a type is written "\040", a backslash "\134";
  // optional fields come before the "-" that ends them, and there may be none.
  storage::testing::write_file(
      table, kSystemMounts +
                 "40 27 0:50 / /tmp/.mount_My\\040AppXy12 ro,nosuid shared:5 master:1 - fuse.My\\040App.AppImage "
                 "My\\040App.AppImage ro\n"
                 "41 27 0:51 / /tmp/back\\134slash rw - fuse.sshfs host: rw\n");
  EXPECT_EQ(platform::mount_type_at("/tmp/.mount_My AppXy12", table), "fuse.My App.AppImage");
  EXPECT_EQ(platform::mount_type_at("/tmp/back\\slash", table), "fuse.sshfs");
  EXPECT_EQ(platform::mount_type_at("/tmp", table), "tmpfs");
  EXPECT_EQ(platform::mount_type_at("/tmp/.mount_My\\040AppXy12", table), std::nullopt);
  EXPECT_EQ(platform::mount_type_at("/tmp", tmp / "no-such-table"), std::nullopt);
  // The process's own table always names the root.
  EXPECT_NE(platform::mount_type_at("/"), std::nullopt);
  std::error_code ec;
  fs::remove_all(tmp, ec);
}

}  // namespace
