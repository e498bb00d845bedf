/*
 * Assembles what the model is given for one turn: a system prompt joined from fixed text and the
 * caller's three strings, and a JSON array of role and content messages. The array opens with the
 * system prompt, goes on with recent session history and closes with the user's current prompt.
 * The functions share no state, and history that is null or not an array just adds nothing.
 */
#include "chat/messages.hpp"

#include <cstddef>

namespace torvane::chat {

namespace {

constexpr std::size_t kHistoryEntries = 10;

constexpr const char* kPromptHead =
    "You are Torvane AI, an expert agentic AI security and full-stack coding assistant. You adhere "
    "strictly to zero-trust principles, identify vulnerabilities (CWE, OWASP Top 10), and write clean, "
    "robust code with clear explanations.\n\nCRITICAL FORMAT RULE: Never use any emojis or emoticons "
    "(e.g. \U0001F50D, \U0001F9E9, \u2705, \U0001F642, \U0001F680, \U0001F6E1\uFE0F, etc.) in your output. "
    "Always keep your response strictly clean, professional, geek-style plain text and markdown.\n\n"
    "You have full authorized access to the user's active workspace at `";
constexpr const char* kPromptAfterCwd =
    "`.\nNever claim you cannot access or read project files. The workspace structure, manifests, and "
    "file contents are provided below. Use this context to answer the user's questions and analyze the "
    "project with specific details.\n";

}  // namespace

std::string build_system_prompt(const std::string& cwd, const std::string& workspace_description,
                                const std::string& mentioned_files) {
  return kPromptHead + cwd + kPromptAfterCwd + workspace_description + "\n" + mentioned_files;
}

json chat_message(const std::string& role, const std::string& content) {
  return {{"content", content}, {"role", role}};
}

json build_chat_messages(const std::string& system_prompt, const json* session_messages,
                         const std::string& user_prompt) {
  json list = json::array();
  list.push_back(chat_message("system", system_prompt));
  if (session_messages && session_messages->is_array()) {
    std::size_t count = session_messages->size();
    // The test keeps the unsigned subtraction from wrapping: 13 entries start at index 3, ten or
    // fewer at 0. The window is cut before filtering, so an entry skipped below still uses up a
    // place.
    std::size_t first = count > kHistoryEntries ? count - kHistoryEntries : 0;
    for (std::size_t i = first; i < count; ++i) {
      const json& entry = (*session_messages)[i];
      if (!entry.is_object()) continue;  // neither role nor text: no text, skipped
      auto role_it = entry.find("role");
      // A missing or non-string role counts as "user"; a string such as "system" is kept here and
      // dropped by the role check below.
      std::string role = role_it != entry.end() && role_it->is_string() ? role_it->get<std::string>() : "user";
      auto text_it = entry.find("text");
      if (text_it == entry.end() || !text_it->is_string()) continue;
      const auto& text = text_it->get_ref<const std::string&>();
      if (text.empty()) continue;
      if (role != "user" && role != "assistant") continue;
      list.push_back(chat_message(role, text));
    }
  }
  // The list holds at least the system message, so back() is valid; the reference must not be used
  // after the push_back, which may reallocate. send_chat_message records the prompt before it
  // reads the history, so the prompt is often the last turn already and would otherwise be sent
  // twice.
  const json& last = list.back();
  bool ends_with_prompt = last["role"] == "user" && last["content"] == user_prompt;
  if (!ends_with_prompt) list.push_back(chat_message("user", user_prompt));
  return list;
}

}  // namespace torvane::chat
