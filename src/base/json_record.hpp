#pragma once
// Reading a typed record (a fixed list of named fields) from JSON the way a
// strict record reader does: an object by key, unknown keys ignored, every
// field required; or an array of the values in field order. The errors are
// the reader's texts: "missing field `token`", "invalid type: integer `5`,
// expected a string", "invalid length 2, expected struct X with 7 elements".
#include <span>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace torvane::json_record {

enum class Kind {
  String,    // a JSON string
  Sequence,  // a JSON array
  U32,       // an integer from 0 to 4294967295
  Any,       // any JSON value
};

struct Field {
  const char* key;
  Kind kind;
};

struct Record {
  const char* name;  // as errors name it, e.g. "struct StoredPlatformGrant"
  std::span<const Field> fields;
};

// The field values in field order.
using Values = std::vector<json>;

// From a parsed value.
Result<Values> read_value(const json& value, const Record& record);

// From JSON text: as read_value, and also refuses a record key given twice
// ("duplicate field `token`") and anything but white space after the value.
// Errors name the line and column. Text read from files may hold secrets, so
// no error quotes it: syntax errors leave out the text around them, and a
// string of the wrong type is described as "string" without its content.
Result<Values> read_text(std::string_view text, const Record& record);

}  // namespace torvane::json_record
