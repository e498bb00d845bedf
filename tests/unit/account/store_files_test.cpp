// The account commands and the storage root they share: a root that one of
// them creates holds the runner scripts, and a special file in the place of
// an account file is an error, found without waiting.
#include "account_fixture.hpp"
#include "cloud_auth/cloud_session_file.hpp"
#include "device_identity/read_device_identity.hpp"
#include "platform_session/grant_store.hpp"
#include "unit/special_files.hpp"

namespace torvane::account_testing {
namespace {

class AccountRoot : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    old_cwd_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    AccountTest::TearDown();
  }
  fs::path old_cwd_;
};

TEST_F(AccountRoot, EveryCommandThatCreatesTheRootLeavesTheRunnerScriptsInIt) {
  // The runner scripts are copied from the sidecar folder under the current folder.
  write_file(tmp_ / "sidecar" / "daemon-runner.mjs", "runner");
  fs::current_path(tmp_);
  struct Case {
    const char* command;
    std::function<bool()> run;
  } cases[] = {
      {"desktop_device_identity",
       [] { return device_identity::read_device_identity([] { return std::optional<std::string>("machine-1"); }).ok(); }},
      {"desktop_platform_grant_load", [] { return platform_session::desktop_platform_grant_load().ok(); }},
      {"desktop_platform_grant_save", [] { return platform_session::desktop_platform_grant_save(valid_grant()).ok(); }},
      {"desktop_cloud_session_save", [] { return cloud_auth::desktop_cloud_session_save(std::string("rt")).ok(); }},
  };
  for (const auto& c : cases) {
    const fs::path root = tmp_ / (std::string("root-of-") + c.command);
    root_env_.set(root.string());
    ASSERT_TRUE(c.run()) << c.command;
    EXPECT_EQ(read_file(root / "daemon-runner.mjs"), "runner") << c.command;
  }
}

TEST_F(AccountRoot, APipeOrAnEndlessLinkAsTheCloudSessionIsAReadError) {
  fs::create_directories(root_);
  const fs::path file = root_ / cloud_auth::kCloudSessionFileName;
  for (bool pipe : {true, false}) {
    fs::remove(file);
    if (pipe) ASSERT_TRUE(test_support::make_fifo(file));
    else test_support::link_to_endless_bytes(file);
    auto loaded = test_support::answer_of([] { return cloud_auth::desktop_cloud_session_load(); }, {file});
    ASSERT_TRUE(loaded) << "the load waited on the pipe";
    ASSERT_FALSE(*loaded);
    EXPECT_EQ(loaded->error(), "Failed to read the cloud session: Not a regular file");
  }
}

}  // namespace
}  // namespace torvane::account_testing
