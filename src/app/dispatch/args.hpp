#pragma once
// Reads the named arguments of one command call, one parameter at a time, with
// the texts the page receives when a parameter cannot be read. Every error is
// already wrapped as "invalid args `key` for command `name`: <reason>".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "platform_session/grant.hpp"
#include "shell/invoke.hpp"

namespace torvane::app {

class ArgReader {
 public:
  // Keeps references: command and args must outlive the reader.
  ArgReader(const std::string& command, const shell::InvokeArgs& args) : command_(command), args_(args) {}

  // Required JSON string, copied as it stands (empty accepted).
  Result<std::string> string(std::string_view key) const;
  // JSON string; absent or null is none.
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  // Required true or false.
  Result<bool> boolean(std::string_view key) const;
  // Integer from 0 to the largest unsigned 64-bit value; absent or null is none.
  Result<std::optional<std::uint64_t>> optional_count(std::string_view key) const;
  // Any JSON value, copied whole; absent or null is none.
  Result<std::optional<json>> optional_value(std::string_view key) const;
  // The platform grant as an object or an array of its values; absent or null is none.
  Result<std::optional<platform_session::StoredPlatformGrant>> optional_grant(std::string_view key) const;

 private:
  // The value under key, or nullptr when absent. Fails for a byte body.
  Result<const json*> lookup(std::string_view key) const;
  // Like lookup, but absent and null both come back as nullptr.
  Result<const json*> lookup_optional(std::string_view key) const;
  Error wrap(std::string_view key, const std::string& reason) const;

  const std::string& command_;
  const shell::InvokeArgs& args_;
};

}  // namespace torvane::app
