// The stored platform grant: load and save under the lock, the size limit,
// links, clearing and file modes.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "account_fixture.hpp"
#include "platform/file_lock.hpp"
#include "platform_session/grant_store.hpp"

namespace torvane::platform_session {
namespace {

using namespace account_testing;

class GrantStore : public AccountTest {
 protected:
  fs::path grant_file() const { return root_ / kGrantFileName; }
  fs::path lock_file() const { return root_ / kLockFileName; }

  // Null stands for no usable grant. A failure returns a text in its place, which matches neither
  // null nor a grant.
  ordered_json load() {
    auto out = desktop_platform_grant_load();
    EXPECT_TRUE(out) << out.error();
    return out ? *out : ordered_json("load failed");
  }
  // The reverse of load(): success is the failure here, and the text returned then differs from
  // the messages the tests expect.
  std::string load_error() {
    auto out = desktop_platform_grant_load();
    EXPECT_FALSE(out);
    return out ? std::string("no error") : out.error();
  }
  // The text of a stored grant padded with white space to exactly `size` bytes.
  std::string padded_grant_text(std::size_t size) {
    auto text = to_compact(grant_to_json(valid_grant()));
    // White space after a JSON value is allowed, so the grant stays the same. `size` must not be
    // below the length of the text: the subtraction is unsigned and would wrap to a huge count.
    text.append(size - text.size(), ' ');
    return text;
  }
};

TEST_F(GrantStore, SaveThenLoadRoundTripsTheGrantAsWritten) {
  auto grant = valid_grant();
  grant.tenant_id = "";
  ASSERT_TRUE(desktop_platform_grant_save(grant));
  EXPECT_EQ(load(), grant_to_json(grant));
  EXPECT_EQ(read_file(grant_file()), to_compact(grant_to_json(grant)));
}

TEST_F(GrantStore, ExtraKeysFromThePageAreNotKept) {
  auto value = json(grant_to_json(valid_grant()));
  value["extra"] = "kept?";
  auto grant = grant_from_json(value);
  ASSERT_TRUE(grant);
  ASSERT_TRUE(desktop_platform_grant_save(*grant));
  auto loaded = load();
  // Seven is the number of fields that valid_grant() fills in; the extra key was already dropped
  // when the value became a StoredPlatformGrant.
  EXPECT_EQ(loaded.size(), 7u);
  EXPECT_FALSE(loaded.contains("extra"));
}

// Even a load takes the lock first, and that creates the lock file and the folders above it. The
// file stays empty, as only the lock on it matters.
TEST_F(GrantStore, LoadWithoutFileIsNothingAndCreatesTheLockFile) {
  EXPECT_TRUE(load().is_null());
  EXPECT_TRUE(fs::is_regular_file(lock_file()));
  EXPECT_EQ(fs::file_size(lock_file()), 0u);
}

TEST_F(GrantStore, FilesAreOwnerOnlyWhateverTheUmask) {
  for (mode_t mask : {mode_t{0}, mode_t{0277}}) {
    // Each umask gets a root of its own, so that folder and files are created under it and not
    // reused. The variable and root_ must change together, or the paths checked below would belong
    // to the other root. The names end in decimal: 0277 gives "root-191".
    root_env_.set((tmp_ / ("root-" + std::to_string(mask))).string());
    root_ = tmp_ / ("root-" + std::to_string(mask));
    auto old = ::umask(mask);
    auto saved = desktop_platform_grant_save(valid_grant());
    auto loaded = desktop_platform_grant_load();
    ::umask(old);
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(file_mode(grant_file()), 0600u) << "umask " << mask;
    EXPECT_EQ(file_mode(lock_file()), 0600u) << "umask " << mask;
    // Under 0277 a plain 0700 would become 0500, a folder in which an ordinary user cannot create
    // files.
    EXPECT_EQ(file_mode(root_), 0700u) << "umask " << mask;
  }
}

TEST_F(GrantStore, SavingNothingClearsAndSucceedsWithoutAFile) {
  ASSERT_TRUE(desktop_platform_grant_save(valid_grant()));
  ASSERT_TRUE(desktop_platform_grant_save(std::nullopt));
  EXPECT_FALSE(fs::exists(grant_file()));
  EXPECT_TRUE(load().is_null());
  // Clearing what is already gone counts as success, so callers need not look first.
  EXPECT_TRUE(desktop_platform_grant_save(std::nullopt));
}

// Two refusals at different points: the expired grant breaks a validation rule, while the huge one
// is valid but too long as text. Neither may disturb the grant stored before.
TEST_F(GrantStore, AFailedSaveLeavesTheStoredGrant) {
  auto kept = valid_grant("kept");
  ASSERT_TRUE(desktop_platform_grant_save(kept));
  auto expired = valid_grant("new");
  expired.expires_at = "2001-01-01T00:00:00Z";
  auto status = desktop_platform_grant_save(expired);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Platform session is already expired");
  auto huge = valid_grant("new");
  // The blob alone has as many bytes as the limit allows, so the keys and quotes around it push
  // the text over.
  huge.platform["blob"] = std::string(kMaxGrantFileBytes, 'x');
  status = desktop_platform_grant_save(huge);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Platform session file is too large");
  EXPECT_EQ(load(), grant_to_json(kept));
  // Nothing was left beside it.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_)) ++entries;
  // A fourth entry would be a temporary file left by one of the refused saves.
  EXPECT_EQ(entries, 3u);  // sessions, the lock file, the grant
}

// Expiry is judged again at load time, not just at save time. An expired grant is no error but
// reads as null, and the load does not delete it.
TEST_F(GrantStore, AStoredGrantThatExpiredReadsAsNothingAndStays) {
  auto grant = valid_grant();
  grant.expires_at = "2001-01-01T00:00:00Z";
  auto text = to_compact(grant_to_json(grant));
  write_file(grant_file(), text);
  EXPECT_TRUE(load().is_null());
  EXPECT_EQ(read_file(grant_file()), text);
}

TEST_F(GrantStore, TheSizeLimitIsExactlyTwoHundredFiftySixKibibytes) {
  // Both texts hold the same valid grant, so only the length decides: the limit itself still
  // loads, and one byte more is refused.
  write_file(grant_file(), padded_grant_text(kMaxGrantFileBytes));
  EXPECT_EQ(load(), grant_to_json(valid_grant()));
  write_file(grant_file(), padded_grant_text(kMaxGrantFileBytes + 1));
  EXPECT_EQ(load_error(), "Platform session file is too large");
}

TEST_F(GrantStore, UnreadableContentIsAnErrorNamingThePlace) {
  auto text = to_compact(grant_to_json(valid_grant()));
  write_file(grant_file(), text + " x");
  auto error = load_error();
  EXPECT_EQ(error.rfind("Invalid platform session file: ", 0), 0u) << error;
  EXPECT_NE(error.find("line 1"), std::string::npos) << error;

  // A wrong-typed token is described without its text.
  write_file(grant_file(), R"("tvps_SECRET")");
  error = load_error();
  // The text has 11 characters and two quotes, so the reader stops at column 13. The message names
  // the type and leaves the value out.
  EXPECT_EQ(error,
            "Invalid platform session file: invalid type: string, expected struct StoredPlatformGrant "
            "at line 1 column 13");
}

TEST_F(GrantStore, AGrantNestedTooDeepIsAnErrorNotACrash) {
  auto text = to_compact(grant_to_json(valid_grant()));
  // The index just after the colon, where the value of "platform" begins.
  auto platform = text.find("\"platform\":") + std::string("\"platform\":").size();
  const std::size_t depth = 100000;
  // Swaps the platform object for nested arrays. Its first '}' is also its end, because the object
  // holds no other. The 200000 brackets must stay under the size limit, or the size error would
  // come first.
  write_file(grant_file(), text.substr(0, platform) + std::string(depth, '[') + std::string(depth, ']') +
                               text.substr(text.find('}', platform) + 1));
  auto error = load_error();
  EXPECT_EQ(error.rfind("Invalid platform session file: recursion limit exceeded at line 1", 0), 0u) << error;
}

TEST_F(GrantStore, ALinkInPlaceOfTheGrantIsNeverFollowed) {
  fs::create_directories(root_);
  auto elsewhere = tmp_ / "elsewhere.json";
  // The target holds a valid grant, so a load that followed the link would return it and not null.
  write_file(elsewhere, to_compact(grant_to_json(valid_grant())));
  fs::create_symlink(elsewhere, grant_file());
  EXPECT_TRUE(load().is_null());
  // Clearing removes the link itself.
  ASSERT_TRUE(desktop_platform_grant_save(std::nullopt));
  // symlink_status looks at the link itself, whereas exists on the bare path would follow it.
  EXPECT_FALSE(fs::exists(fs::symlink_status(grant_file())));
  EXPECT_TRUE(fs::exists(elsewhere));
}

TEST_F(GrantStore, SavingOverALinkReplacesTheLinkNotItsTarget) {
  fs::create_directories(root_);
  auto elsewhere = tmp_ / "elsewhere.json";
  write_file(elsewhere, "untouched");
  fs::create_symlink(elsewhere, grant_file());
  ASSERT_TRUE(desktop_platform_grant_save(valid_grant()));
  EXPECT_FALSE(fs::is_symlink(grant_file()));
  EXPECT_EQ(read_file(elsewhere), "untouched");
}

TEST_F(GrantStore, ALinkAsTheLockFileStopsBothCommands) {
  fs::create_directories(root_);
  // This is no valid grant, so a load that went on without the lock would report an invalid file
  // and not the lock.
  write_file(grant_file(), "stored");
  auto target = tmp_ / "lock-target";
  fs::create_symlink(target, lock_file());
  EXPECT_EQ(load_error(), "Platform session lock must not be a symlink");
  auto status = desktop_platform_grant_save(valid_grant());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Platform session lock must not be a symlink");
  // Clearing needs the lock as well, so the stored file stays.
  status = desktop_platform_grant_save(std::nullopt);
  EXPECT_FALSE(status);
  EXPECT_EQ(read_file(grant_file()), "stored");
  // The link pointed to nothing; opening it in the usual way with creation would have made this
  // file.
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(GrantStore, AStorageRootThatCannotBeMadeIsReportedUnchanged) {
  // A folder cannot be created below a plain file, so making the root fails, and both commands
  // pass on the same message.
  write_file(tmp_ / "file", "x");
  root_env_.set((tmp_ / "file" / "root").string());
  auto error = load_error();
  EXPECT_EQ(error.rfind("Failed to create storage dir: ", 0), 0u) << error;
  auto status = desktop_platform_grant_save(valid_grant());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), error);
}

TEST_F(GrantStore, ALoadWaitsWhileAnotherHolderHasTheLock) {
  auto grant = valid_grant();
  ASSERT_TRUE(desktop_platform_grant_save(grant));
  // The lock is taken through a handle of its own, so it holds off the load even though both are
  // in one process.
  auto held = platform::ExclusiveFileLock::acquire(lock_file());
  ASSERT_TRUE(held) << held.error();
  std::atomic<bool> released{false};
  auto loaded = std::async(std::launch::async, [&] {
    auto out = desktop_platform_grant_load();
    // The flag is read after the load returns, which tells whether the load finished before or
    // after the release. An error becomes a JSON text and so fails the comparison with the grant.
    return std::make_pair(released.load(), out ? *out : ordered_json(out.error()));
  });
  EXPECT_EQ(loaded.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // Set before the lock is given up: a load that waited properly can then only see true. The moved
  // lock in the next block is released when that block ends.
  released = true;
  { auto release = std::move(*held); }
  auto [after_release, value] = loaded.get();
  EXPECT_TRUE(after_release);
  EXPECT_EQ(value, grant_to_json(grant));
}

}  // namespace
}  // namespace torvane::platform_session
