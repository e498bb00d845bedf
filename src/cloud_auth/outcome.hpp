#pragma once
// How the channels of one sign-in hand in their result: every channel
// delivers into the sign-in's one-shot slot, the first delivery wins and
// later ones vanish.
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "cloud_auth/sso_tokens.hpp"

namespace torvane::cloud_auth {

// The sign-in window ended before any result.
struct Closed {};
struct Failed {
  std::string text;
};
using SignInOutcome = std::variant<SsoTokens, Closed, Failed>;

// Tokens, or Failed with the error text.
inline SignInOutcome outcome_of(Result<SsoTokens> tokens) {
  if (tokens) return std::move(tokens).value();
  return Failed{tokens.error()};
}

class OutcomeSlot {
 public:
  OutcomeSlot() = default;
  // The flow's end of the channel; taken once.
  std::future<SignInOutcome> receiver() { return sender_->get_future(); }

 private:
  friend void finish_sign_in(OutcomeSlot& slot, SignInOutcome outcome);
  std::mutex m_;
  std::optional<std::promise<SignInOutcome>> sender_{std::in_place};
};

// Delivers `outcome` unless another one came first. Never blocks beyond the
// slot's lock, which is held only while the sender is taken out.
void finish_sign_in(OutcomeSlot& slot, SignInOutcome outcome);

}  // namespace torvane::cloud_auth
