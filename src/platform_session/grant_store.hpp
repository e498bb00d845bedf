#pragma once
// The stored platform grant: platform-session.json in the storage root, read
// and written only under an exclusive lock on platform-session.lock, so that
// loads and saves of every thread and process sharing the root take turns.
#include <cstddef>
#include <filesystem>
#include <optional>

#include "base/json.hpp"
#include "base/result.hpp"
#include "platform/file_lock.hpp"
#include "platform_session/grant.hpp"

namespace torvane::platform_session {

inline constexpr const char* kGrantFileName = "platform-session.json";
inline constexpr const char* kLockFileName = "platform-session.lock";
inline constexpr std::size_t kMaxGrantFileBytes = 262144;

// The held lock (released when the value is destroyed) or "Platform session
// lock must not be a symlink", "Failed to open session lock: {}", "Failed to
// lock platform session: {}". Waits without a time limit.
Result<platform::ExclusiveFileLock> lock_platform_session(const std::filesystem::path& root);

// Under the lock: the stored grant, or nothing when there is no file, when a
// symbolic link stands in its place, or when the stored grant no longer passes
// the validation (the file is then left as it is).
Result<std::optional<StoredPlatformGrant>> load_platform_grant(const std::filesystem::path& root);

// Under the lock: validates and stores the grant, or with nothing deletes the
// stored one. A failure leaves the stored grant as it was.
Status save_platform_grant(const std::filesystem::path& root, const std::optional<StoredPlatformGrant>& grant);

// The commands: the storage root from ensure_storage_dir, then the above.
// The load answers the grant's JSON or null.
Result<ordered_json> desktop_platform_grant_load();
Status desktop_platform_grant_save(std::optional<StoredPlatformGrant> grant);

}  // namespace torvane::platform_session
