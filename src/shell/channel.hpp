#pragma once
// A channel: messages from the native side to one callback of the calling
// page, in the order they are sent. The page passes a channel as an argument
// whose value is "__CHANNEL__:" followed by the callback's id.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace torvane::shell {

class App;
struct Invoke;

class Channel {
 public:
  // The channel in the call's argument `key`, bound to the calling document;
  // nothing when the argument is absent or not a channel.
  static std::optional<Channel> from_arg(App& app, const Invoke& call, const std::string& key);

  Channel(App& app, std::string window_label, std::string document, std::uint64_t callback)
      : app_(&app), window_label_(std::move(window_label)), document_(std::move(document)), callback_(callback) {}

  void send(const json& message) const;
  std::uint64_t callback() const { return callback_; }

 private:
  App* app_;
  std::string window_label_;
  std::string document_;
  std::uint64_t callback_;
};

}  // namespace torvane::shell
