// Which file an update replaces: the AppImage only when this program runs
// from it, never one named by an APPIMAGE inherited from another program.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "base/crypto.hpp"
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

TEST(UpdaterProgramFile, AnAppImageCountsOnlyWhenThisProgramRunsFromItsMount) {
  const fs::path tmp = fs::temp_directory_path() / ("torvane-program-file-" + crypto::uuid_v4());
  const fs::path image = tmp / "Other-Tool.AppImage";
  storage::testing::write_file(image, "another program's image");
  const fs::path exe = *platform::current_executable();
  const fs::path own_folder = exe.parent_path();

  struct Case {
    const char* name;
    std::optional<std::string> appimage;
    std::optional<std::string> appdir;
    fs::path expected;
  };
  const Case cases[] = {
      {"no image", std::nullopt, std::nullopt, exe},
      {"inherited image, no mount", image.string(), std::nullopt, exe},
      {"inherited image and mount of another program", image.string(), tmp.string(), exe},
      {"running inside the image's mount", image.string(), own_folder.string(), image},
      {"mount written with a final slash", image.string(), own_folder.string() + "/", image},
      {"mount of our own, image file gone", (tmp / "missing.AppImage").string(), own_folder.string(), exe},
      {"relative image path", "Other-Tool.AppImage", own_folder.string(), exe},
  };
  for (const auto& c : cases) {
    ScopedEnv appimage("APPIMAGE", c.appimage);
    ScopedEnv appdir("APPDIR", c.appdir);
    auto got = running_program_file();
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << c.name;
  }
  std::error_code ec;
  fs::remove_all(tmp, ec);
}

}  // namespace
