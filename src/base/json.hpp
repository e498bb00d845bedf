#pragma once
// JSON helpers shared by every subsystem. nlohmann::json keeps object members
// in the byte order of their keys, which is the order our generic objects use.
#include <nlohmann/json.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace torvane {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects taken from outside the program. The
// library's copies, comparisons and serialisers recurse once per level, so an
// unbounded depth from a file, a peer or the page would overflow the stack.
inline constexpr std::size_t kMaxJsonDepth = 128;

// The parse error for the first raw NUL byte of a JSON text, or nothing when
// it holds none. JSON never holds one (inside a string it is written \u0000),
// but the library's lexer takes a NUL for the end of the input, so without
// this check `{"a":1}\0 anything` would read as {"a":1}. The error names the
// NUL's line and column: "unexpected NUL byte (U+0000)".
std::optional<json::parse_error> nul_byte_error(std::string_view text);

// json::sax_parse of the whole text, strict (only white space after the
// value), that refuses a NUL byte first: the handler's parse_error gets
// nul_byte_error's error and no other event. first and last walk the text,
// for a reader that follows the parser's progress through its iterators.
// Every reader of JSON text from outside goes through here or through
// parse_json_limited.
template <class Sax, class InputIt>
bool sax_parse_text(std::string_view text, InputIt first, InputIt last, Sax* sax) {
  if (auto error = nul_byte_error(text)) {
    sax->parse_error(error->byte, "<U+0000>", *error);
    return false;
  }
  return json::sax_parse(first, last, sax, nlohmann::detail::input_format_t::json, /*strict=*/true);
}

template <class Sax>
bool sax_parse_text(std::string_view text, Sax* sax) {
  return sax_parse_text(text, text.begin(), text.end(), sax);
}

// One JSON value as json::parse reads it (white space around it allowed,
// nothing else after it), except that an array or object nested deeper than
// kMaxJsonDepth is a parse error, "recursion limit exceeded", at its opening
// bracket, and a NUL byte anywhere is nul_byte_error's parse error. The
// callback, when given, sees the events as json::parse's does.
// Errors throw json::parse_error (or the library's out_of_range for a number
// too large), or give a discarded value when allow_exceptions is false.
json parse_json_limited(std::string_view text, const json::parser_callback_t& callback = nullptr,
                        bool allow_exceptions = true);

// Compact text; invalid UTF-8 in strings is replaced, never thrown on.
std::string to_compact(const json& value);
std::string to_compact(const ordered_json& value);

// A reply already written as compact JSON text, handed on as it is: a large
// reply put together from kept pieces need not be built as a value first.
struct JsonText {
  std::string text;
};

// Appends the string as to_compact writes it: quoted, escaped, invalid UTF-8
// replaced.
void append_json_string(std::string& out, std::string_view text);

// Two blanks per level, "{}" / "[]" for empty containers, no trailing line feed,
// non-ASCII written as is.
std::string to_pretty(const json& value);
std::string to_pretty(const ordered_json& value);

// How a JSON reader describes a value it did not expect, for example
// "integer `-1`", "floating point `2.5`", "string \"x\"", "sequence", "map".
std::string describe_unexpected(const json& value);

// The JSON reader's message without its "[json.exception.parse_error.101] "
// tag, which says nothing to a user.
std::string without_exception_tag(std::string what);

// The JSON reader's message for a failed parse, without its exception tag and
// without the piece of input it quotes (the input may hold a secret):
// "syntax error while parsing value - invalid literal".
std::string describe_parse_error(const nlohmann::json::exception& error);

// The member's text when the value is an object whose member is a string.
std::optional<std::string> string_member(const json& value, const char* key);

}  // namespace torvane
