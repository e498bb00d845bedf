// Several processes sharing one storage root: saves and loads racing, and a
// writer killed in the middle of its saves. Every read must see a whole file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "account_fixture.hpp"
#include "cloud_auth/cloud_session_file.hpp"
#include "platform_session/grant_store.hpp"

namespace torvane {
namespace {

using namespace account_testing;
using Clock = std::chrono::steady_clock;

// Two grants and two tokens of very different sizes, so that a mix of them
// could not pass for either.
struct Values {
  platform_session::StoredPlatformGrant grant_a = valid_grant("a");
  platform_session::StoredPlatformGrant grant_b = [] {
    auto g = valid_grant("b");
    g.models.assign(400, json("model-with-a-long-name"));
    return g;
  }();
  std::string token_a = std::string(40, 'a');
  std::string token_b = std::string(5000, 'b');
};

// Whether the stored files read back as one of the saved values (or nothing).
bool loads_are_whole(const Values& v, bool allow_nothing) {
  auto grant = platform_session::desktop_platform_grant_load();
  if (!grant) return false;
  bool grant_ok = (allow_nothing && grant->is_null()) || *grant == platform_session::grant_to_json(v.grant_a) ||
                  *grant == platform_session::grant_to_json(v.grant_b);
  auto token = cloud_auth::desktop_cloud_session_load();
  if (!token) return false;
  bool token_ok =
      (allow_nothing && token->is_null()) || *token == ordered_json(v.token_a) || *token == ordered_json(v.token_b);
  return grant_ok && token_ok;
}

// Saves (sometimes clearing) and loads for the given time; false at the first
// load that is neither nothing nor a whole saved value.
bool save_and_load(const Values& v, std::chrono::milliseconds duration, unsigned seed) {
  std::mt19937 random(seed);
  auto end = Clock::now() + duration;
  while (Clock::now() < end) {
    int pick = static_cast<int>(random() % 5);
    auto grant = pick == 0 ? std::nullopt : std::optional(pick % 2 ? v.grant_a : v.grant_b);
    auto token = pick == 0 ? std::nullopt : std::optional(pick % 2 ? v.token_a : v.token_b);
    if (!platform_session::desktop_platform_grant_save(grant)) return false;
    if (!cloud_auth::desktop_cloud_session_save(token)) return false;
    if (!loads_are_whole(v, /*allow_nothing=*/true)) return false;
  }
  return true;
}

class Processes : public AccountTest {};

TEST_F(Processes, TwoProcessesSavingAndLoadingOnlyEverSeeWholeFiles) {
  Values v;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(save_and_load(v, std::chrono::milliseconds(2500), 1) ? 0 : 1);
  bool mine = save_and_load(v, std::chrono::milliseconds(2500), 2);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(mine);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // No temporary file stayed behind.
  for (const auto& entry : fs::directory_iterator(root_))
    EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
}

TEST_F(Processes, AWriterKilledMidSaveLeavesTheOldOrTheNewFile) {
  Values v;
  ASSERT_TRUE(platform_session::desktop_platform_grant_save(v.grant_a));
  ASSERT_TRUE(cloud_auth::desktop_cloud_session_save(v.token_a));
  std::mt19937 random(7);
  for (int round = 0; round < 15; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned i = 0;; ++i) {
        (void)platform_session::desktop_platform_grant_save(i % 2 ? v.grant_a : v.grant_b);
        (void)cloud_auth::desktop_cloud_session_save(i % 2 ? v.token_a : v.token_b);
      }
    }
    ::usleep(static_cast<useconds_t>(20000 + random() % 150000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(loads_are_whole(v, /*allow_nothing=*/false)) << "round " << round;
  }
}

}  // namespace
}  // namespace torvane
