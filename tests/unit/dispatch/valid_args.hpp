/*
 * Maps command names to a JSON object of arguments, kept as text, for tests that look each command
 * up by name. A command not found here is one the tests call with "{}", so one that has required
 * keys must be listed.
 */
#pragma once
// Arguments that every command reading from the page accepts, for tests that
// call every command of the table.
#include <map>
#include <string>

inline const std::map<std::string, const char*>& valid_args() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::map<std::string, const char*> args = {
      {"send_security_notification", R"({"title":"t","body":"b"})"},
      {"create_new_project", R"({"name":"n","path":"p"})"},
      {"pin_project", R"({"name":"n","pinned":true})"},
      {"remove_project", R"({"name":"n"})"},
      {"read_session_messages", R"({"sessionId":"s"})"},
      {"append_session_message", R"({"sessionId":"s","role":"r","content":"c"})"},
      {"pin_session", R"({"sessionId":"s","pinned":true})"},
      {"rename_session", R"({"sessionId":"s","newTitle":"t"})"},
      {"remove_session", R"({"sessionId":"s"})"},
      {"reveal_in_finder", R"({"path":"p"})"},
      {"create_permanent_worktree", R"({"projectPath":"p","worktreeName":"w"})"},
      {"daemon_rpc", R"({"method":"m"})"},
      {"send_chat_message", R"({"sessionId":"s","userPrompt":"p"})"},
      {"desktop_sso_login", R"({"url":"u"})"},
  };
  return args;
}
