/*
 * Words the failure of a command from its exception, such as "Command open failed: no entry". A
 * null pointer, an empty message or an exception outside std::exception leaves just "Command open
 * failed".
 */
#include "shell/call_failure.hpp"

namespace torvane::shell {

std::optional<std::string> exception_message(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
  }
  return std::nullopt;
}

std::string call_failure_text(std::string_view command, std::exception_ptr failure) {
  std::string text = "Command " + std::string(command) + " failed";
  if (auto message = exception_message(failure); message && !message->empty()) text += ": " + *message;
  return text;
}

}  // namespace torvane::shell
