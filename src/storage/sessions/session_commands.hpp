#pragma once
// Bodies of the store's session commands, one per command name, with the parameters
// the dispatcher reads from the page's arguments in the order it reads them.
// Each returns the reply value or the error text the page receives.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace torvane::storage {

// The new session's summary (the index file's nine members).
Result<json> create_shared_session(const std::optional<std::string>& title,
                                   const std::optional<std::string>& cwd,
                                   const std::optional<std::string>& engine);

// SessionMessages.
Result<json> read_session_messages(const std::string& session_id);

// The message line as written (SessionMessageEntry).
Result<json> append_session_message(const std::string& session_id, const std::string& role,
                                    const std::string& content,
                                    const std::optional<std::string>& thinking);

// Each replies null; only rename_session can fail.
Result<json> pin_session(const std::string& session_id, bool pinned);
Result<json> rename_session(const std::string& session_id, const std::string& new_title);
Result<json> remove_session(const std::string& session_id);

// Array of session summaries, each with "pinned"; never fails. The text is
// what the page receives; the value is the same array.
Result<JsonText> list_shared_sessions_text();
Result<json> list_shared_sessions();

// The project and working folder ("cwd") of the first listed session of each
// project, in the listing's order (pinned sessions first, then the latest).
std::vector<std::pair<std::string, std::string>> listed_session_projects();

}  // namespace torvane::storage
