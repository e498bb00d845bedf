#pragma once
// The outcome of a command body as the dispatcher answers it: a JSON value
// (sent as compact text; keys keep the order the body gave them) or an error
// text (sent as a JSON string, unchanged). Bodies may return any of the usual
// result types, or a typed reply with its own to_json() (alone or in a
// Result); they convert here, so a body plugs in without an adapter.
#include <concepts>
#include <string>
#include <utility>

#include "base/json.hpp"
#include "base/result.hpp"
#include "shell/invoke.hpp"

namespace torvane::app {

// A typed reply that writes itself as JSON, members in its declared order.
template <class T>
concept WritesJson = requires(const T& v) {
  { v.to_json() } -> std::convertible_to<ordered_json>;
};

class Reply {
 public:
  Reply() : Reply(ordered_json(nullptr)) {}
  Reply(ordered_json value) : value_(std::move(value)) {}
  Reply(const json& value) : value_(ordered_json(value)) {}
  Reply(Error e) : failed_(true), error_(std::move(e.text)) {}
  // A body that yields nothing answers null.
  Reply(const Status& status) : Reply(status ? Reply() : Reply(err(status.error()))) {}
  Reply(Result<ordered_json> r) : Reply(r ? Reply(std::move(r).value()) : Reply(err(r.error()))) {}
  Reply(Result<json> r) : Reply(r ? Reply(r.value()) : Reply(err(r.error()))) {}
  Reply(JsonText text) : text_(std::move(text.text)), is_text_(true) {}
  Reply(Result<JsonText> r) : Reply(r ? Reply(std::move(r).value()) : Reply(err(r.error()))) {}
  template <WritesJson T>
  Reply(const T& typed) : Reply(ordered_json(typed.to_json())) {}
  template <WritesJson T>
  Reply(const Result<T>& r) : Reply(r ? Reply(r.value()) : Reply(err(r.error()))) {}

  bool ok() const { return !failed_; }
  const ordered_json& value() const { return value_; }
  const std::string& error() const { return error_; }
  // The value as compact JSON text.
  std::string compact_text() const& { return is_text_ ? text_ : to_compact(value_); }
  // The same, without a copy of a reply that is text already (it can be megabytes long).
  std::string compact_text() && { return is_text_ ? std::move(text_) : to_compact(value_); }

 private:
  ordered_json value_;
  std::string text_;
  bool is_text_ = false;
  bool failed_ = false;
  std::string error_;
};

// Sends the outcome to the page: the value as compact JSON text, or the error
// text as a JSON string.
inline void answer(shell::Responder& responder, Reply reply) {
  if (reply.ok())
    responder.resolve_json_text(std::move(reply).compact_text());
  else
    responder.reject(reply.error());
}

}  // namespace torvane::app
