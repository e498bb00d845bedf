/*
 * Runs one chat turn from prompt to reply. The prompt is recorded first and the session read back
 * after it, which supplies the working folder, the project and the history that go into the system
 * prompt and the message list. Without an API key the turn ends in a fixed, recorded reply; with
 * one it is handed to stream_completion, which sends it and records the answer. Failed session
 * writes are ignored here, so the turn goes on without them.
 */
#include "chat/send_chat_message.hpp"

#include "base/text.hpp"
#include "chat/api_key.hpp"
#include "chat/messages.hpp"
#include "chat/model.hpp"
#include "chat/workspace_description.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/storage_root.hpp"

namespace torvane::chat {

namespace {

// A string member, trimmed; the empty text for anything else.
std::string trimmed_member(const json& session, const char* key) {
  auto it = session.find(key);
  if (it == session.end() || !it->is_string()) return {};
  return std::string(text::trim(it->get_ref<const std::string&>()));
}

}  // namespace

std::string no_key_text(const std::string& user_prompt) {
  return "No DeepSeek API key configured. Please configure your key in ~/.torvane/credentials.json or "
         "Settings.\n\nRecorded message: \"" +
         user_prompt + "\"";
}

Result<ordered_json> send_chat_message(const EventSink& events, const std::string& session_id,
                                       const std::string& user_prompt,
                                       const std::optional<std::string>& model,
                                       const std::optional<std::string>& thinking_level,
                                       const ChatService& service) {
  auto api_key = resolve_chat_api_key(storage::storage_root_dir());
  std::string model_name = model.value_or(kDefaultModel);
  std::string level = thinking_level.value_or(kDefaultThinkingLevel);

  (void)storage::append_session_message(session_id, "user", user_prompt, std::nullopt);

  auto session = storage::read_session_messages(session_id);
  std::string cwd, project;
  // Points into session, which must stay alive and unchanged until build_chat_messages has copied
  // the texts. It stays null when the session cannot be read, and the turn then carries just the
  // system message and the prompt.
  const json* history = nullptr;
  if (session && session->is_object()) {
    cwd = trimmed_member(*session, "cwd");
    project = trimmed_member(*session, "project");
    auto messages = session->find("messages");
    if (messages != session->end()) history = &*messages;
  }

  std::string workspace = build_workspace_context(cwd, project, user_prompt);
  // With no working folder nothing is attached, not even a file named by an absolute path.
  std::string mentioned = cwd.empty() ? std::string() : attach_mentioned_files(cwd, user_prompt);
  json messages = build_chat_messages(build_system_prompt(cwd, workspace, mentioned), history, user_prompt);

  // This reply goes back as a success under the requested model name, not the mapped one, and no
  // stream event is sent.
  if (!api_key) {
    std::string text = no_key_text(user_prompt);
    (void)storage::append_session_message(session_id, "assistant", text, std::nullopt);
    return chat_reply(text, std::nullopt, model_name);
  }

  // The values follow the member order of CompletionTurn. The key and the messages are moved out
  // here, so neither may be used afterwards.
  CompletionTurn turn{events, session_id, std::move(*api_key), std::move(messages), map_chat_model(model_name, level)};
  return stream_completion(turn, service);
}

Result<ordered_json> send_chat_message(const EventSink& events, const std::string& session_id,
                                       const std::string& user_prompt,
                                       const std::optional<std::string>& model,
                                       const std::optional<std::string>& thinking_level) {
  return send_chat_message(events, session_id, user_prompt, model, thinking_level, ChatService{});
}

}  // namespace torvane::chat
