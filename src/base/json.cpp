#include "base/json.hpp"

#include <cmath>
#include <cstdio>

#include "base/text.hpp"

namespace torvane {

namespace {
constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

template <class J>
std::string pretty(const J& value) {
  // nlohmann writes empty containers as "{}" / "[]" and adds no final line feed.
  return value.dump(2, ' ', false, kReplace);
}

std::string format_float(double d) {
  // Shortest text that reads back to the same number, as JSON readers print it.
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e16) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", d);
    return buf;
  }
  return json(d).dump();
}
// Passes every event on to the library's own value builder (Dom), counting
// the open arrays and objects; one too many stops the parse.
template <class Dom>
class DepthLimit {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  explicit DepthLimit(Dom& dom) : dom_(dom) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) { return dom_.number_float(v, s); }
  bool string(string_t& v) { return dom_.string(v); }
  bool binary(binary_t& v) { return dom_.binary(v); }
  bool key(string_t& v) { return dom_.key(v); }
  bool start_object(std::size_t n) { return enter() && dom_.start_object(n); }
  bool end_object() { return leave() && dom_.end_object(); }
  bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
  bool end_array() { return leave() && dom_.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
    return dom_.parse_error(position, token, ex);
  }

  bool exceeded() const { return exceeded_; }

 private:
  bool enter() {
    if (depth_ == kMaxJsonDepth) {
      exceeded_ = true;
      return false;
    }
    ++depth_;
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }

  Dom& dom_;
  std::size_t depth_ = 0;
  bool exceeded_ = false;
};

// The parser's place after reading the byte at offset, in its own terms:
// bytes read, bytes read on the current line, line feeds before it.
nlohmann::detail::position_t position_after(std::string_view text, std::size_t offset) {
  std::size_t line_start = 0, lines = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++lines;
      line_start = i + 1;
    }
  }
  return {offset + 1, offset + 1 - line_start, lines};
}

// Where the parser stood when it met the first bracket that opens one level
// too many, in its own terms (the bracket counts as read). The parse got that
// far without an error, so everything before is valid JSON and a plain scan
// for brackets outside strings finds the same one.
nlohmann::detail::position_t too_deep_position(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return position_after(text, i);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return position_after(text, text.empty() ? 0 : text.size() - 1);
}

// Whether the parse succeeded; the value is in the builder's result.
template <class Dom>
bool parse_into(std::string_view text, Dom& dom, bool allow_exceptions) {
  DepthLimit<Dom> limit(dom);
  bool ok = sax_parse_text(text, &limit);
  if (limit.exceeded()) {
    if (allow_exceptions)
      throw json::parse_error::create(101, too_deep_position(text), "recursion limit exceeded", nullptr);
    return false;
  }
  return ok && !dom.is_errored();
}

}  // namespace

std::optional<json::parse_error> nul_byte_error(std::string_view text) {
  std::size_t at = text.find('\0');
  if (at == std::string_view::npos) return std::nullopt;
  return json::parse_error::create(101, position_after(text, at), "unexpected NUL byte (U+0000)", nullptr);
}

json parse_json_limited(std::string_view text, const json::parser_callback_t& callback, bool allow_exceptions) {
  json result;
  if (!callback) {
    nlohmann::detail::json_sax_dom_parser<json> dom(result, allow_exceptions);
    if (!parse_into(text, dom, allow_exceptions)) return json(json::value_t::discarded);
    return result;
  }
  nlohmann::detail::json_sax_dom_callback_parser<json> dom(result, callback, allow_exceptions);
  if (!parse_into(text, dom, allow_exceptions)) return json(json::value_t::discarded);
  // As json::parse: a top-level value that the callback dropped reads as null.
  if (result.is_discarded()) result = nullptr;
  return result;
}

void append_json_string(std::string& out, std::string_view text) {
  // Most texts need no escape; they are copied as they are.
  bool plain = true;
  for (unsigned char c : text) {
    if (c < 0x20 || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (plain && text::is_valid_utf8(text)) {
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return;
  }
  out += json(std::string(text)).dump(-1, ' ', false, kReplace);
}

std::string to_compact(const json& value) { return value.dump(-1, ' ', false, kReplace); }
std::string to_compact(const ordered_json& value) { return value.dump(-1, ' ', false, kReplace); }
std::string to_pretty(const json& value) { return pretty(value); }
std::string to_pretty(const ordered_json& value) { return pretty(value); }

std::string describe_unexpected(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + format_float(value.get<double>()) + "`";
    case json::value_t::string:
      return "string " + json(value.get<std::string>()).dump(-1, ' ', false, kReplace);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      break;
  }
  return "unit value";
}

std::string without_exception_tag(std::string what) {
  if (auto close = what.find("] "); what.rfind("[json.exception.", 0) == 0 && close != std::string::npos)
    what.erase(0, close + 2);
  return what;
}

std::string describe_parse_error(const nlohmann::json::exception& error) {
  std::string what = without_exception_tag(error.what());
  if (auto quoted = what.find("; last read: '"); quoted != std::string::npos) what.erase(quoted);
  return what;
}

std::optional<std::string> string_member(const json& value, const char* key) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace torvane
