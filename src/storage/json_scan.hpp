#pragma once
// A check that a text is one JSON value, without building the value: the
// listing reads every line of every session file but needs only a few
// members of each, and building a full value for every line costs several
// times the reading itself.
//
// The check accepts exactly what parse_json accepts (strict JSON, nesting no
// deeper than kMaxJsonDepth, a number that overflows to infinity refused) for text that is valid
// UTF-8, which is how the line reader hands lines over.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace torvane::storage {

// Whether text is exactly one JSON value, white space around it allowed.
// When it is an object, members[i] is set to the raw text of the value of
// its last member whose key is keys[i] (as a parsed value would keep it), and
// left empty when there is no such member. members must be as long as keys.
bool scan_json(std::string_view text, std::span<const std::string_view> keys,
               std::span<std::optional<std::string_view>> members);

// When text is a JSON array, hands the raw text of each element to fn in
// order until fn returns false. Whether text is one JSON value, as scan_json.
bool for_each_json_element(std::string_view text, const std::function<bool(std::string_view)>& fn);

// The decoded text of a raw value found by scan_json when it is a string;
// nothing for any other kind of value.
std::optional<std::string> json_string_value(std::string_view raw);

}  // namespace torvane::storage
