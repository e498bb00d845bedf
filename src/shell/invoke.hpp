#pragma once
// One call from a page, as the bridge hands it to the native side.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/json.hpp"

namespace torvane::shell {

// The arguments of a call: a JSON value, or a raw byte body.
struct InvokeArgs {
  std::variant<json, std::vector<std::uint8_t>> value = json::object();

  bool is_bytes() const { return value.index() == 1; }
  const json& as_json() const { return std::get<0>(value); }
  const std::vector<std::uint8_t>& as_bytes() const { return std::get<1>(value); }
};

// One-shot answer channel back to the page's pending call. Safe to use from
// any thread; only the first answer is delivered, later ones are dropped.
class Responder {
 public:
  using Sink = std::function<void(bool ok, std::string json_text)>;
  explicit Responder(Sink sink) : sink_(std::move(sink)) {}

  void resolve(const json& reply) { send(true, to_compact(reply)); }
  void resolve_json_text(std::string json_text) { send(true, std::move(json_text)); }
  // Failures always carry a JSON string: the error text.
  void reject(const std::string& error_text) { send(false, to_compact(json(error_text))); }

  bool answered() const { return used_.load(); }

 private:
  void send(bool ok, std::string text) {
    if (used_.exchange(true)) return;
    if (sink_) sink_(ok, std::move(text));
  }
  Sink sink_;
  std::atomic<bool> used_{false};
};

struct Invoke {
  std::string command;
  InvokeArgs args;
  std::string webview_label;
  std::string window_label;
  std::string origin_url;  // address of the calling page
  std::string document;    // identity of the calling document (see shell/bridge.hpp)
  std::shared_ptr<Responder> responder;
};

}  // namespace torvane::shell
