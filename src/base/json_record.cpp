/*
 * Reads a fixed list of fields out of JSON and returns their values in field order, or an error
 * text. A parsed value goes straight to the object or array reader. Text first runs through a SAX
 * handler that builds the document and stops early at a repeated record key or a wrongly typed
 * member of the top object; the finished document then takes the same path as a parsed value,
 * which finds missing fields and checks arrays. The iterator feeding the parser records a byte
 * offset, from which errors outside the JSON syntax get their line and column.
 */
#include "base/json_record.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

namespace torvane::json_record {

namespace {

std::optional<std::size_t> field_index(const Record& record, std::string_view key) {
  for (std::size_t i = 0; i < record.fields.size(); ++i)
    if (key == record.fields[i].key) return i;
  return std::nullopt;
}

std::string type_error(const std::string& found, const char* expected) {
  return "invalid type: " + found + ", expected " + expected;
}

const char* expected_text(Kind kind) {
  switch (kind) {
    case Kind::String:
      return "a string";
    case Kind::Sequence:
      return "a sequence";
    // Only U32 gets here, since check_field returns before it needs a text for Any.
    default:
      return "u32";
  }
}

// Without quote_strings a string is named only as "string", so its content stays out of the
// message; other values are still shown, as in "integer `5`".
std::string describe(const json& value, bool quote_strings) {
  return value.is_string() && !quote_strings ? std::string("string") : describe_unexpected(value);
}

// The field's error for a value, or nothing when the value fits.
std::optional<std::string> check_field(Kind kind, const json& value, bool quote_strings) {
  switch (kind) {
    case Kind::Any:
      return std::nullopt;
    case Kind::String:
      if (value.is_string()) return std::nullopt;
      break;
    case Kind::Sequence:
      if (value.is_array()) return std::nullopt;
      break;
    case Kind::U32:
      // The parser stores non-negative integers as unsigned, and is_number_integer holds for
      // signed and unsigned alike. So 4294967296 and -1 fail here and become "invalid value" on
      // the next line, while 2.5 is no integer and ends as "invalid type".
      if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFFFFFFFFull) return std::nullopt;
      if (value.is_number_integer()) return "invalid value: " + describe_unexpected(value) + ", expected u32";
      break;
  }
  return type_error(describe(value, quote_strings), expected_text(kind));
}

// Type errors win over missing fields: with string fields a and b, {"b":5} reports the type of b,
// not the absence of a. Missing fields are then reported in field order, first one only.
Result<Values> from_object(const json& object, const Record& record, bool quote_strings) {
  Values values(record.fields.size());
  // A null in values cannot stand for "absent", because a field of kind Any may really hold null.
  std::vector<bool> seen(record.fields.size());
  for (const auto& [key, value] : object.items()) {
    auto index = field_index(record, key);
    if (!index) continue;
    if (auto e = check_field(record.fields[*index].kind, value, quote_strings)) return err(*e);
    values[*index] = value;
    seen[*index] = true;
  }
  for (std::size_t i = 0; i < record.fields.size(); ++i)
    if (!seen[i]) return err(std::string("missing field `") + record.fields[i].key + "`");
  return values;
}

// Elements are matched by position, and types are checked before the length is known to fit: with
// two string fields, [5] reports the type of 5, while ["x"] reports invalid length 1.
Result<Values> from_array(const json& array, const Record& record, bool quote_strings) {
  std::size_t count = record.fields.size();
  Values values(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= array.size())
      return err("invalid length " + std::to_string(array.size()) + ", expected " + record.name + " with " +
                 std::to_string(count) + (count == 1 ? " element" : " elements"));
    if (auto e = check_field(record.fields[i].kind, array[i], quote_strings)) return err(*e);
    values[i] = array[i];
  }
  // Surplus elements are refused, unlike unknown keys in an object.
  if (array.size() > count)
    return err("invalid length " + std::to_string(array.size()) + ", expected fewer elements in array");
  return values;
}

Result<Values> read_parsed(const json& value, const Record& record, bool quote_strings) {
  if (value.is_object()) return from_object(value, record, quote_strings);
  if (value.is_array()) return from_array(value, record, quote_strings);
  return err(type_error(describe(value, quote_strings), record.name));
}

// ---- reading from text ----

// Where the parser has got to, as a byte offset into the text.
struct Progress {
  std::size_t offset = 0;
};

// Walks the text for the parser and records how far it has read, so that
// errors found between parser events can name their place.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  // The parser works on copies of the iterator, so the offset lives outside them behind a shared
  // pointer. The end iterator is given null and records nothing.
  CountingIterator(const char* p, const char* base, Progress* progress) : p_(p), base_(base), progress_(progress) {}

  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    ++p_;
    if (progress_) progress_->offset = static_cast<std::size_t>(p_ - base_);
    return *this;
  }
  CountingIterator operator++(int) {
    auto copy = *this;
    ++*this;
    return copy;
  }
  // Only the place in the text counts: the first and last iterators carry different progress
  // pointers and must still compare equal at the end.
  bool operator==(const CountingIterator& other) const { return p_ == other.p_; }
  bool operator!=(const CountingIterator& other) const { return p_ != other.p_; }

 private:
  const char* p_ = nullptr;
  const char* base_ = nullptr;
  Progress* progress_ = nullptr;
};

std::string at_position(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

// Builds the document like nlohmann's own DOM parser, and checks the record's
// members as they arrive: a record key seen twice, or a record member whose
// first token has the wrong type, stops the parse at that place, as a
// streaming reader would.
class RecordSax {
 public:
  RecordSax(json& root, const Record& record)
      : dom_(root, /*allow_exceptions=*/false), record_(record), seen_(record.fields.size()) {}

  // Each scalar is checked before the builder gets it, so a refused value never enters the
  // document.
  bool null() { return on_value(json(nullptr)) && dom_.null(); }
  bool boolean(bool v) { return on_value(json(v)) && dom_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return on_value(json(v)) && dom_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return on_value(json(v)) && dom_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const std::string& s) {
    return on_value(json(v)) && dom_.number_float(v, s);
  }
  bool string(std::string& v) { return on_value(json(v)) && dom_.string(v); }
  // JSON text raises no binary event, so there is no field to check here.
  bool binary(json::binary_t& v) { return dom_.binary(v); }

  bool start_object(std::size_t n) {
    // The check must come before enter, while depth_ is still that of the enclosing container;
    // afterwards a member's own array or object would no longer count as being at depth 1.
    if (!on_value(json::object()) || !enter()) return false;
    // Only the outermost container can bring the depth to 1, so the flag is set at most once and
    // never needs clearing.
    if (depth_ == 1) top_is_object_ = true;
    return dom_.start_object(n);
  }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) {
    if (!on_value(json::array()) || !enter()) return false;
    return dom_.start_array(n);
  }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }

  bool key(std::string& k) {
    // Keys of nested objects are not record keys. An unknown key at the top leaves pending_field_
    // empty, so its value goes unchecked.
    if (depth_ == 1 && top_is_object_) {
      pending_field_ = field_index(record_, k);
      if (pending_field_) {
        // The finished object holds one value per key, so a repeat can only be noticed while the
        // keys arrive.
        if (seen_[*pending_field_]) return fail(std::string("duplicate field `") + k + "`");
        seen_[*pending_field_] = true;
      }
    }
    return dom_.key(k);
  }

  // The error is kept for read_text instead of going on to dom_, and false ends the parse.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    syntax_error_ = describe_syntax_error(ex);
    return false;
  }

  const std::optional<std::string>& record_error() const { return record_error_; }
  const std::optional<std::string>& syntax_error() const { return syntax_error_; }
  bool too_deep() const { return too_deep_; }

 private:
  // Called with the first token of every value (a container's first token is
  // passed as an empty container).
  bool on_value(const json& first_token) {
    // For a string field, {"token":[1]} arrives here as an empty array and fails at the bracket
    // with "invalid type: sequence, expected a string"; the 1 is never read.
    if (depth_ == 1 && top_is_object_ && pending_field_) {
      auto field = *pending_field_;
      pending_field_.reset();
      if (auto e = check_field(record_.fields[field].kind, first_token, /*quote_strings=*/false)) return fail(*e);
    }
    return true;
  }

  // The values built here are copied and written out recursively later, so a
  // file nested without bound would overflow the stack.
  bool enter() {
    // With a limit of 128, the 128th open container is accepted and the 129th refused.
    if (depth_ >= static_cast<int>(kMaxJsonDepth)) {
      too_deep_ = true;
      return false;
    }
    ++depth_;
    return true;
  }

  bool fail(std::string message) {
    record_error_ = std::move(message);
    return false;
  }

  // nlohmann's message without its exception prefix and without the piece
  // of input that it quotes (the input may hold a secret).
  static std::string describe_syntax_error(const nlohmann::detail::exception& ex) {
    std::string what = describe_parse_error(ex);
    // Messages that do not start with "parse error" are left as they are.
    if (auto colon = what.find(": "); what.rfind("parse error", 0) == 0 && colon != std::string::npos) {
      // "parse error at line 1, column 4: <reason>" -> "<reason> at line 1 column 4"
      std::string place = what.substr(std::string("parse error").size(), colon - std::string("parse error").size());
      if (auto comma = place.find(','); comma != std::string::npos) place.erase(comma, 1);
      what = what.substr(colon + 2) + place;
    }
    return what;
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  const Record& record_;
  int depth_ = 0;
  bool top_is_object_ = false;
  bool too_deep_ = false;
  std::optional<std::size_t> pending_field_;
  std::vector<bool> seen_;
  std::optional<std::string> record_error_;
  std::optional<std::string> syntax_error_;
};

}  // namespace

Result<Values> read_value(const json& value, const Record& record) {
  return read_parsed(value, record, /*quote_strings=*/true);
}

Result<Values> read_text(std::string_view text, const Record& record) {
  // The handler writes into root and refers to record, and the iterator writes into progress, so
  // all three must outlive the parse.
  json root;
  RecordSax sax(root, record);
  Progress progress;
  CountingIterator first(text.data(), text.data(), &progress);
  CountingIterator last(text.data() + text.size(), text.data(), nullptr);
  // The returned flag is not needed: when the handler stops the parse, its reason is kept in one
  // of the three states read below.
  sax_parse_text(text, first, last, &sax);
  if (sax.record_error()) return err(*sax.record_error() + at_position(text, progress.offset));
  if (sax.too_deep()) return err("recursion limit exceeded" + at_position(text, progress.offset));
  // No position is added, because the parser's message brings its own.
  if (sax.syntax_error()) return err(*sax.syntax_error());
  // Missing fields and array errors show only once the whole value is read, so their position is
  // where reading ended, not where the element stands.
  auto values = read_parsed(root, record, /*quote_strings=*/false);
  if (!values) return err(values.error() + at_position(text, progress.offset));
  return values;
}

}  // namespace torvane::json_record
