#pragma once
// Bodies of the commands that show the files other programs write into the
// storage root: the event log, the findings and the stored credentials.
#include <cstdint>
#include <optional>

#include "base/json.hpp"
#include "base/result.hpp"

namespace torvane::storage {

Result<json> read_shared_events(std::optional<std::uint64_t> limit);
Result<json> read_shared_findings();
Result<json> read_shared_credentials();

}  // namespace torvane::storage
