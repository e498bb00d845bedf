// Fuzz target of the readers of JSON text from outside: the nesting-limited
// reader (and the page-message reader on it), the store's reader and its fast
// scanner, and the record reader of the account files. The models:
// - a NUL byte anywhere is refused by every one of them;
// - without one, the nesting-limited reader takes what the library's parser
//   takes, the same value, unless it is nested too deep;
// - on valid UTF-8 the store's reader and its fast scanner agree, and so do
//   the members and elements the scanner picks out;
// - what the record reader takes is what the record's value reader takes of
//   the parsed value.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "shell/bridge.hpp"
#include "storage/file_text.hpp"
#include "storage/json_scan.hpp"

namespace {

using namespace torvane;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

constexpr std::array<json_record::Field, 4> kFields = {{{"token", json_record::Kind::String},
                                                        {"models", json_record::Kind::Sequence},
                                                        {"expiresIn", json_record::Kind::U32},
                                                        {"platform", json_record::Kind::Any}}};
constexpr json_record::Record kRecord = {"struct Probe", kFields};
constexpr std::array<std::string_view, 3> kKeys = {"type", "k", "token"};

// The value and whether it was refused for its depth.
struct Limited {
  json value;
  bool too_deep = false;
};

Limited read_limited(std::string_view text) {
  Limited out;
  try {
    out.value = parse_json_limited(text);
  } catch (const json::exception& e) {
    out.value = json(json::value_t::discarded);
    out.too_deep = std::string_view(e.what()).ends_with("recursion limit exceeded");
  }
  check(out.value.is_discarded() == parse_json_limited(text, nullptr, false).is_discarded(),
        "the limited reader's two forms disagree");
  return out;
}

void nul_refused_everywhere(std::string_view text, const Limited& limited) {
  check(limited.value.is_discarded() && !limited.too_deep, "limited reader took a NUL");
  check(!storage::parse_json(text), "store reader took a NUL");
  std::array<std::optional<std::string_view>, kKeys.size()> members;
  check(!storage::scan_json(text, kKeys, members), "fast scanner took a NUL");
  check(!json_record::read_text(text, kRecord), "record reader took a NUL");
  check(!shell::bridge::read_message(text), "page-message reader took a NUL");
}

void like_the_library(std::string_view text, const Limited& limited) {
  json theirs = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (limited.value.is_discarded()) {
    check(theirs.is_discarded() || limited.too_deep, "limited reader refused what the library takes");
  } else {
    check(!theirs.is_discarded() && theirs == limited.value, "limited reader differs from the library");
  }
}

void scanner_agrees(std::string_view text, const Limited& limited) {
  auto stored = storage::parse_json(text);
  check(stored.ok() == !limited.value.is_discarded() || text.starts_with("\xEF\xBB\xBF"),
        "store reader differs from the limited reader");
  std::array<std::optional<std::string_view>, kKeys.size()> members;
  bool scanned = storage::scan_json(text, kKeys, members);
  check(scanned == stored.ok(), "fast scanner and store reader disagree");
  if (!stored) return;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const json* member = nullptr;
    if (stored->is_object())
      if (auto it = stored->find(std::string(kKeys[i])); it != stored->end()) member = &*it;
    check(members[i].has_value() == (member != nullptr), "fast scanner found another member");
    if (!member) continue;
    check(parse_json_limited(*members[i]) == *member, "fast scanner's member text differs");
    if (auto decoded = storage::json_string_value(*members[i]))
      check(member->is_string() && *decoded == member->get<std::string>(), "decoded member differs");
    else
      check(!member->is_string(), "string member not decoded");
  }
  std::size_t index = 0;
  bool elements = storage::for_each_json_element(text, [&](std::string_view raw) {
    check(stored->is_array() && index < stored->size() && parse_json_limited(raw) == (*stored)[index],
          "fast scanner's element differs");
    ++index;
    return true;
  });
  check(elements == stored.ok(), "element scan and store reader disagree");
  check(!stored->is_array() || index == stored->size(), "fast scanner skipped elements");
}

void record_agrees(std::string_view text, const Limited& limited) {
  auto record = json_record::read_text(text, kRecord);
  if (!record) {
    check(!record.error().empty(), "record error text is empty");
    return;
  }
  check(!limited.value.is_discarded(), "record reader took what the limited reader refuses");
  auto from_value = json_record::read_value(limited.value, kRecord);
  check(from_value.ok() && *from_value == *record, "record readers disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Limited limited = read_limited(text);
  check(shell::bridge::read_message(text).ok() == !limited.value.is_discarded(), "page-message reader differs");
  if (text.find('\0') != std::string_view::npos) {
    nul_refused_everywhere(text, limited);
    return 0;
  }
  like_the_library(text, limited);
  if (text::is_valid_utf8(text)) scanner_agrees(text, limited);
  record_agrees(text, limited);
  return 0;
}
