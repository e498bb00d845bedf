/*
 * Turns a page's argument such as "__CHANNEL__:7" into a Channel whose send posts messages to
 * callback 7 of the calling document.
 */
#include "shell/channel.hpp"

#include <charconv>

#include "base/text.hpp"
#include "shell/app.hpp"
#include "shell/plugins.hpp"

namespace torvane::shell {

namespace {
constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
}

std::optional<Channel> Channel::from_arg(App& app, const Invoke& call, const std::string& key) {
  auto text = arg_string(call, key);
  if (!text || !text::starts_with(*text, kChannelPrefix)) return std::nullopt;
  std::string_view digits = std::string_view(*text).substr(kChannelPrefix.size());
  std::uint64_t id = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // from_chars stops at the first non-digit, so the end check refuses "7x"; ec refuses ids beyond
  // 64 bits.
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return Channel(app, call.window_label, call.document, id);
}

void Channel::send(const json& message) const { app_->post_callback(window_label_, document_, callback_, message); }

}  // namespace torvane::shell
