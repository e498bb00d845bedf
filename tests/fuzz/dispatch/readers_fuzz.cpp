// Fuzz target for the command argument reader and the platform grant readers:
// no input may crash them, and what they accept must agree with each other.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/dispatch/args.hpp"
#include "platform_session/grant.hpp"

namespace {

using torvane::json;
using namespace torvane;

// Aborts because the fuzzer records an input as failing when the process crashes.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool starts_with(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// Holds the text reader, the value reader and the writer to each other. Refused text needs only a
// non-empty error; accepted text must give the same grant by each route.
void grant_readers(std::string_view text) {
  auto from_text = platform_session::grant_from_text(text);
  if (!from_text) {
    check(!from_text.error().empty(), "grant error text is empty");
    return;
  }
  // Accepted text is valid JSON, and the value reader agrees on it.
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  check(!parsed.is_discarded(), "grant text accepted but JSON rejected");
  auto from_value = platform_session::grant_from_json(parsed);
  check(from_value.ok(), "grant value reader refuses what the text reader accepts");
  check(*from_value == *from_text, "grant readers disagree");
  // The writer's output reads back to the same grant.
  auto written = to_compact(platform_session::grant_to_json(*from_text));
  auto again = platform_session::grant_from_text(written);
  check(again.ok() && *again == *from_text, "written grant does not read back");
}

// A refusal must name both the argument and the command, whichever reader it came from. The
// template is needed because the readers return different result types.
template <class R>
void check_wrapped(const R& result, const std::string& key) {
  if (!result) check(starts_with(result.error(), "invalid args `" + key + "` for command `cmd`: "), "unwrapped error");
}

// Text that parses is passed as a JSON value and the rest as raw bytes, so the reader meets both
// forms of arguments.
void arg_reader(std::string_view text) {
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  shell::InvokeArgs args;
  if (parsed.is_discarded())
    args.value = std::vector<std::uint8_t>(text.begin(), text.end());
  else
    args.value = parsed;
  // Fuzzed objects seldom hold the fixed keys, so the input's own first key is added. For
  // {"x":true} that key is x, and reading it as a boolean must give true.
  std::vector<std::string> keys = {"k", "grant", ""};
  if (parsed.is_object() && !parsed.empty()) keys.push_back(parsed.begin().key());
  const std::string command = "cmd";
  app::ArgReader reader(command, args);
  for (const auto& key : keys) {
    auto s = reader.string(key);
    check_wrapped(s, key);
    if (s) check(parsed.is_object() && parsed.at(key) == json(*s), "string differs from the argument");
    auto os = reader.optional_string(key);
    check_wrapped(os, key);
    auto b = reader.boolean(key);
    check_wrapped(b, key);
    // Looking up a key throws if the input is no object or lacks it. Nothing catches that, so a
    // value accepted from nowhere ends the run just as a failed check does.
    if (b) check(parsed.at(key) == json(*b), "boolean differs from the argument");
    auto c = reader.optional_count(key);
    check_wrapped(c, key);
    // Success may also mean that no value was given, so the inner optional is tested before the
    // argument is looked up.
    if (c && *c) check(parsed.at(key).is_number_integer() || parsed.at(key).is_number_unsigned(), "count not an integer");
    auto v = reader.optional_value(key);
    check_wrapped(v, key);
    if (v && *v) check(parsed.at(key) == **v && !(*v)->is_null(), "value differs from the argument");
    auto g = reader.optional_grant(key);
    check_wrapped(g, key);
    if (g && *g) check(platform_session::grant_from_json(parsed.at(key)).ok(), "grant accepted twice differently");
  }
}

}  // namespace

// The bytes are viewed with their length, without a terminator, so embedded NUL bytes reach the
// readers too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  grant_readers(text);
  arg_reader(text);
  return 0;
}
