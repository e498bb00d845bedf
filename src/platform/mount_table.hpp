#pragma once
// The mounts this process sees, as the kernel lists them in mountinfo.
#include <filesystem>
#include <optional>
#include <string>

namespace torvane::platform {

// This process's own mount table.
inline constexpr const char* kOwnMountTable = "/proc/self/mountinfo";

// The file system type of what is mounted at the folder ("ext4",
// "fuse.MyApp.AppImage"; without the table's escapes), read from a table in
// the mountinfo form; of mounts stacked on the same folder, the last one
// listed, which covers the others. Nothing when the table names no mount
// there or cannot be read.
std::optional<std::string> mount_type_at(const std::filesystem::path& mount_point,
                                         const std::filesystem::path& table = kOwnMountTable);

}  // namespace torvane::platform
