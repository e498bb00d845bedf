#pragma once
// JSON helpers shared by every subsystem. nlohmann::json keeps object members
// in the byte order of their keys, which is the order our generic objects use.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace torvane {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Compact text; invalid UTF-8 in strings is replaced, never thrown on.
std::string to_compact(const json& value);
std::string to_compact(const ordered_json& value);

// Two blanks per level, "{}" / "[]" for empty containers, no trailing line feed,
// non-ASCII written as is.
std::string to_pretty(const json& value);
std::string to_pretty(const ordered_json& value);

// How a JSON reader describes a value it did not expect, for example
// "integer `-1`", "floating point `2.5`", "string \"x\"", "sequence", "map".
std::string describe_unexpected(const json& value);

// The JSON reader's message for a failed parse, without its exception tag and
// without the piece of input it quotes (the input may hold a secret):
// "syntax error while parsing value - invalid literal".
std::string describe_parse_error(const nlohmann::json::exception& error);

// The member's text when the value is an object whose member is a string.
std::optional<std::string> string_member(const json& value, const char* key);

}  // namespace torvane
