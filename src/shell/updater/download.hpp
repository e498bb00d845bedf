#pragma once
// Fetching the manifest and the update's file. Both take an address only as
// update_address passes it, send the request to the serialisation that
// passed, and go past any proxy when its host is a loopback host.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "shell/updater/limits.hpp"

namespace torvane::shell::updater {

// The manifest's text; an HTTP status other than 200 is an error.
Result<std::string> fetch_manifest(const std::string& url);

struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> progress;
  std::function<void()> finished;
};

// The file's bytes, reporting the head, each piece and the end as they come.
// Fails when no byte arrives for `stall_limit` or the file grows past the
// largest size a release may have.
Result<std::string> download_file(const std::string& url, const DownloadProgress& report,
                                  std::chrono::milliseconds stall_limit = kDownloadStallLimit);

}  // namespace torvane::shell::updater
