#pragma once
// What a page is told when the native side of one of its calls ends with an
// exception instead of an outcome: the call fails with "Command <name> failed"
// followed by ": <message>" when the exception carries one, and the program
// goes on. Nothing a page sends may end the program.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "shell/invoke.hpp"

namespace torvane::shell {

// The exception's message (its what()), or nothing for one that carries none.
std::optional<std::string> exception_message(std::exception_ptr failure);

// "Command <command> failed: <message>", or "Command <command> failed".
std::string call_failure_text(std::string_view command, std::exception_ptr failure);

// Runs one step of a call; an exception it ends with fails the call with
// call_failure_text. A call the step has answered already keeps that answer.
template <class Step>
void answering_exceptions(Responder* responder, std::string_view command, Step&& step) {
  try {
    step();
  } catch (...) {
    if (responder) responder->reject(call_failure_text(command, std::current_exception()));
  }
}

}  // namespace torvane::shell
