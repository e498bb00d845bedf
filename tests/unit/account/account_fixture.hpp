#pragma once
// A fresh storage root (not created yet) and home folder for each test, and
// small helpers for the account files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/crypto.hpp"
#include "base/json.hpp"
#include "base/time.hpp"
#include "platform_session/grant.hpp"
#include "platform_session/grant_validation.hpp"
#include "unit/storage/storage_fixture.hpp"

namespace torvane::account_testing {

namespace fs = std::filesystem;
using storage::testing::read_file;
using storage::testing::ScopedEnv;
using storage::testing::write_file;

// A grant that passes every check: its token carries the build's prefix and
// it expires long after any test run.
inline platform_session::StoredPlatformGrant valid_grant(std::string user = "user-1") {
  platform_session::StoredPlatformGrant g;
  g.tenant_id = "tenant-1";
  g.user_id = std::move(user);
  g.token = std::string(platform_session::platform_token_prefix()) + "_" + std::string(43, 'A');
  g.expires_at = "2099-01-01T00:00:00.000Z";
  g.proxy_base_url = "https://proxy.example.com/v1";
  g.models = {json::parse(R"({"id":"model-a"})")};
  g.platform = json::parse(R"({"plan":"team","seats":3})");
  return g;
}

inline unsigned file_mode(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class AccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = fs::temp_directory_path() / ("torvane-account-test-" + crypto::uuid_v4());
    home_ = tmp_ / "home";
    root_ = tmp_ / "root";
    fs::create_directories(home_);
    home_env_.set(home_.string());
    root_env_.set(root_.string());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(tmp_, ec);
  }

  fs::path tmp_, home_, root_;
  ScopedEnv home_env_{"HOME"};
  ScopedEnv root_env_{"TORVANE_CODING_AGENT_DIR"};
};

}  // namespace torvane::account_testing
