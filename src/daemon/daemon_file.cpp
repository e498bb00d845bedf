/*
 * Turns daemon.json into an address and token that the rest of the program can use. The text is
 * parsed strictly into a payload, a candidate address is formed from it, and read_daemon_file
 * stores it in DaemonState only if it passes the loopback check. daemon_info reads the file afresh
 * on each call and falls back to the stored pair when that gives nothing. The url and token have a
 * mutex each; where both are held, url comes first.
 */
#include "daemon/daemon_file.hpp"

#include <limits>
#include <set>

#include "base/text.hpp"
#include "daemon/loopback_url.hpp"
#include "platform/file_read.hpp"
#include "storage/storage_root.hpp"

namespace torvane::daemon {

namespace {

// A field value: absent for null, or the value when it has the right type.
// Answers false when the type is wrong.
bool take_unsigned(const json& v, std::uint64_t max, std::optional<std::uint64_t>& out) {
  if (v.is_null()) return true;
  // The JSON library does not count negative numbers or fractions, even 1.0, as unsigned, so they
  // are a wrong type here.
  if (!v.is_number_unsigned()) return false;
  auto n = v.get<std::uint64_t>();
  // Keeps the caller's narrowing cast lossless: port 65536 is refused here instead of turning into
  // 0.
  if (n > max) return false;
  out = n;
  return true;
}

bool take_string(const json& v, std::optional<std::string>& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

// The order matters twice: take_field switches on the index, and the array form of the file is
// read by the same positions.
constexpr const char* kFields[] = {"pid", "port", "host", "url", "token", "startedAt"};

// Fills field i (in the order of kFields) from v.
bool take_field(DaemonFilePayload& p, int i, const json& v) {
  std::optional<std::uint64_t> n;
  switch (i) {
    case 0:
      if (!take_unsigned(v, std::numeric_limits<std::uint32_t>::max(), n)) return false;
      if (n) p.pid = static_cast<std::uint32_t>(*n);
      return true;
    case 1:
      if (!take_unsigned(v, std::numeric_limits<std::uint16_t>::max(), n)) return false;
      if (n) p.port = static_cast<std::uint16_t>(*n);
      return true;
    case 2:
      return take_string(v, p.host);
    case 3:
      return take_string(v, p.url);
    case 4:
      return take_string(v, p.token);
    default:
      return take_string(v, p.started_at);
  }
}

std::string strip_trailing_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

ordered_json DaemonInfo::to_json() const {
  ordered_json j = ordered_json::object();
  j["url"] = url;
  j["token"] = token ? ordered_json(*token) : ordered_json(nullptr);
  return j;
}

std::optional<DaemonFilePayload> parse_daemon_file(std::string_view text) {
  if (!text::is_valid_utf8(text)) return std::nullopt;
  bool duplicate = false;
  std::set<std::string> seen;
  json::parser_callback_t watch_keys = [&](int depth, json::parse_event_t event, json& parsed) {
    // Depth 1 is the top-level object, so a key repeated inside a nested one passes. Unknown keys
    // are watched too. The parsed document alone would not show that a key came twice.
    if (event == json::parse_event_t::key && depth == 1 && !seen.insert(parsed.get<std::string>()).second)
      duplicate = true;
    return true;
  };
  json doc = parse_json_limited(text, watch_keys, /*allow_exceptions=*/false);
  if (doc.is_discarded() || duplicate) return std::nullopt;

  DaemonFilePayload payload;
  if (doc.is_object()) {
    for (int i = 0; i < 6; ++i) {
      auto it = doc.find(kFields[i]);
      // A missing key leaves its field absent, and unknown keys are ignored.
      if (it != doc.end() && !take_field(payload, i, *it)) return std::nullopt;
    }
    return payload;
  }
  if (doc.is_array() && doc.size() == 6) {
    for (int i = 0; i < 6; ++i)
      if (!take_field(payload, i, doc[static_cast<std::size_t>(i)])) return std::nullopt;
    return payload;
  }
  return std::nullopt;
}

std::filesystem::path daemon_file_path() { return storage::storage_root_dir() / "daemon.json"; }

std::optional<DaemonFilePayload> load_daemon_file() {
  auto text = platform::read_file_if_exists(daemon_file_path());
  if (!text || !*text) return std::nullopt;
  return parse_daemon_file(**text);
}

std::string candidate_url(const DaemonFilePayload& payload) {
  // A given url wins outright, even when host and port are there as well.
  if (payload.url) return *payload.url;
  return "http://" + payload.host.value_or("127.0.0.1") + ":" + std::to_string(payload.port.value_or(54321));
}

std::optional<DaemonInfo> read_daemon_file(DaemonState& state) {
  auto payload = load_daemon_file();
  if (!payload) return std::nullopt;
  std::string candidate = candidate_url(*payload);
  if (!is_acceptable_daemon_url(candidate)) return std::nullopt;

  DaemonInfo info;
  info.url = strip_trailing_slashes(candidate);
  if (payload->token) {
    std::string trimmed(text::trim(*payload->token));
    if (!trimmed.empty()) info.token = std::move(trimmed);
  }
  {
    std::lock_guard lock(state.url_mutex);
    state.url = info.url;
  }
  {
    std::lock_guard lock(state.token_mutex);
    // Assigned even when the file has no token, so one learnt earlier does not linger beside the
    // new address.
    state.token = info.token;
  }
  return info;
}

DaemonInfo daemon_info(DaemonState& state) {
  // read_daemon_file takes both locks itself, so it has to finish before they are taken here.
  if (auto info = read_daemon_file(state)) return *info;
  std::lock_guard url_lock(state.url_mutex);
  std::lock_guard token_lock(state.token_mutex);
  return DaemonInfo{state.url, state.token};
}

}  // namespace torvane::daemon
