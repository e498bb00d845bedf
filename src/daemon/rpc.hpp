#pragma once
// Relaying one JSON-RPC call of the page to the daemon.
#include <optional>
#include <string>
#include <string_view>

#include "base/http.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "daemon/daemon_file.hpp"
#include "daemon/state.hpp"

namespace torvane::daemon {

// {"id":1,"jsonrpc":"2.0","method":...,"params":...} (params null when not given).
json daemon_rpc_body(const std::string& method, const std::optional<json>& params);

// The error of an address that does not pass the daemon address rule.
inline constexpr std::string_view kNotALoopbackAddressText = "the daemon address is not a loopback http address";

// POST {the checked address without trailing "/"}/rpc with Origin,
// Content-Type and, when a token is known, Authorization "Bearer {token}".
// Fails, before any request is made, when the address does not pass the
// daemon address rule.
Result<http::Request> build_daemon_rpc_request(const json& body, const DaemonInfo& info);

// Sends the call with the known address and token (renewed once from
// daemon.json after an HTTP 401) and answers the daemon's `result`, or an
// error text. Blocks the calling thread for up to 30 s per request.
Result<json> daemon_rpc(DaemonState& state, const std::string& method, const std::optional<json>& params);

}  // namespace torvane::daemon
