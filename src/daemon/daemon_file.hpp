#pragma once
// daemon.json: the file in which the daemon announces its address and token,
// its reader, and the daemon_info reply built from it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "daemon/state.hpp"

namespace torvane::daemon {

struct DaemonFilePayload {
  std::optional<std::uint32_t> pid;
  std::optional<std::uint16_t> port;
  std::optional<std::string> host;
  std::optional<std::string> url;
  std::optional<std::string> token;
  std::optional<std::string> started_at;
};

struct DaemonInfo {
  std::string url;
  std::optional<std::string> token;
  ordered_json to_json() const;
};

// Parses the file's text: an object (or an array of the six values in order).
// A duplicated key, a value of the wrong type, invalid UTF-8 or trailing text
// makes the whole file unusable.
std::optional<DaemonFilePayload> parse_daemon_file(std::string_view text);

// Reads and parses daemon.json in the storage root; nothing when it is
// missing, unreadable or unusable.
std::optional<DaemonFilePayload> load_daemon_file();
std::filesystem::path daemon_file_path();

// `url`, else "http://{host or 127.0.0.1}:{port or 54321}", unchecked.
std::string candidate_url(const DaemonFilePayload& payload);

// The address and token of an acceptable daemon.json, stored into the state;
// nothing (state untouched) when the file gives no usable loopback address.
std::optional<DaemonInfo> read_daemon_file(DaemonState& state);

// What the page is told: the file's address and token when usable, else the
// ones last learnt. Never fails.
DaemonInfo daemon_info(DaemonState& state);

}  // namespace torvane::daemon
