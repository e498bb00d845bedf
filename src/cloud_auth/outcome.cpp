#include "cloud_auth/outcome.hpp"

namespace torvane::cloud_auth {

void finish_sign_in(OutcomeSlot& slot, SignInOutcome outcome) {
  std::optional<std::promise<SignInOutcome>> sender;
  {
    std::lock_guard lock(slot.m_);
    sender.swap(slot.sender_);
  }
  if (!sender) return;
  try {
    sender->set_value(std::move(outcome));
  } catch (const std::future_error&) {
    // Nobody waits any more; the outcome is dropped.
  }
}

}  // namespace torvane::cloud_auth
