/*
 * Keeps one grant as a JSON file under the storage root. The two commands find the root, then load
 * or save takes the lock and holds it until it returns, while the helpers that touch the grant
 * file rely on their caller for that. Validation runs in both directions with different results: a
 * grant that fails is an error when saved but reads as nothing when loaded. The size limit is
 * likewise checked on both paths.
 */
#include "platform_session/grant_store.hpp"

#include "platform/atomic_file.hpp"
#include "platform/file_read.hpp"
#include "platform_session/grant_validation.hpp"
#include "storage/storage_root.hpp"

namespace torvane::platform_session {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTooLarge = "Platform session file is too large";

Result<std::optional<StoredPlatformGrant>> nothing() { return std::optional<StoredPlatformGrant>(); }

// Gives three kinds of answer: a grant, nothing, or an error. Text that cannot be parsed is an
// error, while a well-formed grant that fails validation is not. Call it with the session lock
// held.
Result<std::optional<StoredPlatformGrant>> read_stored_grant(const fs::path& path) {
  auto entry = platform::inspect_without_following(path);
  if (!entry) return err("Failed to inspect the platform session: " + entry.error());
  // A link is never followed: it might lead out of the storage root.
  if (!*entry || (*entry)->is_symlink) return nothing();
  // The recorded size turns away a large file before any of it is read.
  if ((*entry)->size > kMaxGrantFileBytes) return err(kTooLarge);

  std::string bytes;
  // One byte more than allowed shows a file that grew after the inspection.
  if (auto failure = platform::read_file_prefix_without_following(path, kMaxGrantFileBytes + 1, bytes)) {
    // The failed step selects the message, so opening and reading stay distinguishable to the
    // caller.
    if (failure->step == platform::ReadFailure::Step::Open)
      return err("Failed to open platform session: " + failure->text);
    return err("Failed to read the platform session: " + failure->text);
  }
  // The read asks for up to 262145 bytes: a file of exactly 262144 passes, and one byte more is
  // refused.
  if (bytes.size() > kMaxGrantFileBytes) return err(kTooLarge);

  auto grant = grant_from_text(bytes);
  if (!grant) return err("Invalid platform session file: " + grant.error());
  // A grant that has expired (or fails otherwise) reads as none and stays.
  if (!validate_platform_grant(*grant)) return nothing();
  return std::optional<StoredPlatformGrant>(std::move(grant).value());
}

// Uses the error_code form of remove, so a failure comes back as a Status and not as an exception.
Status clear_stored_grant(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);  // a missing file is no error; a link is removed itself
  if (ec) return err("Failed to clear the platform session: " + ec.message());
  return {};
}

// The checks come before the file is touched, so a refused grant leaves the stored one in place.
// An expired grant is refused here too, with the validator's own text.
Status write_grant(const fs::path& path, const StoredPlatformGrant& grant) {
  if (auto invalid = validate_platform_grant(grant); !invalid) return invalid;
  std::string text = to_compact(grant_to_json(grant));
  // The same limit as in read_stored_grant, so that a save cannot produce a file the next load
  // would reject for its size.
  if (text.size() > kMaxGrantFileBytes) return err(kTooLarge);
  // Replacing the file as a whole keeps a failed write from leaving half a grant under the real
  // name.
  auto failure = platform::replace_file_atomically(path, text, {.temp_name = platform::TempName::Unique});
  if (!failure) return {};
  if (failure->step == platform::ReplaceFailure::Step::Write)
    return err("Failed to write the platform session: " + failure->text);
  return err("Failed to store the platform session: " + failure->text);
}

}  // namespace

Result<platform::ExclusiveFileLock> lock_platform_session(const fs::path& root) {
  fs::path path = root / kLockFileName;
  // A failed inspection (the usual case: no lock file yet) is no reason to stop.
  if (auto entry = platform::inspect_without_following(path); entry && *entry && (*entry)->is_symlink)
    return err("Platform session lock must not be a symlink");
  platform::ExclusiveFileLock::Failure failure{};
  // acquire reports through failure which step went wrong, and that picks the prefix of the error
  // text.
  auto lock = platform::ExclusiveFileLock::acquire(path, &failure);
  if (lock) return lock;
  if (failure == platform::ExclusiveFileLock::Failure::Open) return err("Failed to open session lock: " + lock.error());
  return err("Failed to lock platform session: " + lock.error());
}

Result<std::optional<StoredPlatformGrant>> load_platform_grant(const fs::path& root) {
  // The lock must stay in a named variable: as a temporary it would be released before the file is
  // read.
  auto lock = lock_platform_session(root);
  if (!lock) return err(lock.error());
  return read_stored_grant(root / kGrantFileName);
}

Status save_platform_grant(const fs::path& root, const std::optional<StoredPlatformGrant>& grant) {
  auto lock = lock_platform_session(root);
  if (!lock) return err(lock.error());
  fs::path path = root / kGrantFileName;
  // An absent grant is a request to delete, not a call without effect.
  return grant ? write_grant(path, *grant) : clear_stored_grant(path);
}

Result<ordered_json> desktop_platform_grant_load() {
  auto root = storage::ensure_storage_dir();
  if (!root) return err(root.error());
  auto grant = load_platform_grant(*root);
  if (!grant) return err(grant.error());
  // The first dereference opens the Result, the second the optional inside it; an empty optional
  // becomes JSON null.
  return *grant ? grant_to_json(**grant) : ordered_json(nullptr);
}

Status desktop_platform_grant_save(std::optional<StoredPlatformGrant> grant) {
  auto root = storage::ensure_storage_dir();
  if (!root) return err(root.error());
  return save_platform_grant(*root, grant);
}

}  // namespace torvane::platform_session
