// read_session_messages: a session back in the form the page and the chat use.
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "storage/emoji.hpp"
#include "storage/file_text.hpp"
#include "storage/line_reader.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/sessions/session_files.hpp"
#include "storage/storage_root.hpp"
#include "storage/store_text.hpp"

namespace fs = std::filesystem;

namespace torvane::storage {

namespace {

// Member lookup that finds nothing on anything but an object.
const json* member(const json& value, const char* key) {
  // The pointer returned leads into value itself, so it holds only while value lives and is
  // neither changed nor moved from.
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// Gives null rather than leaving the key out, so that a message view has the same keys whether or
// not a tool is involved.
json string_or_null(const json& value, const char* key) {
  auto s = string_member(value, key);
  return s ? json(*s) : json(nullptr);
}

// The line's timestamp, else the message's, else nothing.
std::optional<std::string> message_timestamp(const std::optional<std::string>& line_timestamp,
                                             const json& message) {
  if (line_timestamp) return line_timestamp;
  return string_member(message, "timestamp");
}

// Turns one "message" line into the flat form. Each key is set even when its source is missing: a
// line without "message" gives role "user", empty texts, no tool calls and null "parts".
json message_view(const json& line) {
  // Gives the reference below something to bind to that outlives the call when the line has no
  // "message".
  static const json kNull;
  const json* found = member(line, "message");
  const json& message = found ? *found : kNull;

  std::string text, thinking;
  // Made an array from the start, so a message without tool calls gives [] and not null.
  json tool_calls = json::array();
  if (const json* content = member(message, "content")) {
    if (content->is_string()) {
      text = content->get<std::string>();
    } else if (content->is_array()) {
      // Parts of one type are joined in order with nothing between them: texts "ab" and "cd" give
      // "abcd". How text, thinking and tool calls were interleaved is not kept, and parts of other
      // types are dropped.
      for (const auto& part : *content) {
        auto type = string_member(part, "type");
        if (!type) continue;
        if (*type == "text") {
          if (auto t = string_member(part, "text")) text += *t;
        } else if (*type == "thinking") {
          if (auto t = string_member(part, "thinking")) thinking += *t;
        } else if (*type == "toolCall") {
          // A tool call is kept whole, without the emoji stripping that text and thinking get.
          tool_calls.push_back(part);
        }
      }
    }
  }
  // Only a JSON boolean counts: the string "true" gives false.
  const json* is_error = member(message, "isError");
  const json* parts = member(message, "parts");
  return {{"id", string_member(line, "id").value_or("")},
          {"isError", is_error && is_error->is_boolean() ? is_error->get<bool>() : false},
          {"parts", parts ? *parts : json(nullptr)},
          {"role", string_member(message, "role").value_or("user")},
          {"text", strip_emojis(text)},
          {"thinking", strip_emojis(thinking)},
          {"timestamp", message_timestamp(string_member(line, "timestamp"), message).value_or("")},
          {"toolCallId", string_or_null(message, "toolCallId")},
          {"toolCalls", std::move(tool_calls)},
          {"toolName", string_or_null(message, "toolName")}};
}

// Reads a file of JSON lines: the first must parse as the header or the whole read fails, and the
// later ones supply the messages.
Result<json> read_session_file(const fs::path& path) {
  auto reader = LineReader::open(path);
  if (!reader) return err("Failed to open session: " + reader.error());
  std::string line, error;
  switch (reader->next(line, error)) {
    case LineReader::Outcome::End:
      return err("Empty session file");
    case LineReader::Outcome::Invalid:
    case LineReader::Outcome::Error:
      return err(read_error_message(error));
    case LineReader::Outcome::Line:
      break;
  }
  // Any valid JSON passes here; the header's "type" is not looked at.
  auto header = parse_json(line);
  if (!header) return err(session_header_error(header.error()));

  // Copied out, as the header is moved into the reply before the project name is worked out from
  // cwd.
  std::string cwd = string_member(*header, "cwd").value_or("");
  json messages = json::array();
  // The same reader goes on after the header line, so the header is not met again as a message.
  for_each_json_line(*reader, [&](const json& value) {
    if (string_member(value, "type") == "message") messages.push_back(message_view(value));
  });
  return json{{"cwd", cwd},
              {"filePath", text::path_text(path)},
              {"header", std::move(*header)},
              {"messages", std::move(messages)},
              {"project", project_name_of(cwd)}};
}

// Reads a file that is one JSON document. The reply has the same keys as read_session_file's, but
// the messages are passed on as stored, without message_view, and the whole document serves as the
// header.
Result<json> read_session_document(const fs::path& path) {
  auto text = read_text_file(path);
  if (!text) return err("Failed to read session: " + text.error());
  auto doc = parse_json(*text);
  if (!doc) return err("Invalid JSON: " + doc.error());
  const json* cwd = member(*doc, "cwd");
  const json* project = member(*doc, "project");
  const json* messages = member(*doc, "messages");
  json reply = {{"cwd", cwd ? *cwd : json("")},
                {"filePath", text::path_text(path)},
                {"header", nullptr},
                {"messages", messages && messages->is_array() ? *messages : json::array()},
                {"project", project ? *project : json(default_project_name())}};
  // Moved in last: cwd, project and messages point into the document, and within the list above
  // "header" would empty it before "messages" was copied.
  reply["header"] = std::move(*doc);
  return reply;
}

// An index file leads to the session file it names, when that exists.
fs::path follow_index_file(const fs::path& index) {
  // Each failure gives back the index path, which the caller then reads as a document. Only one
  // step is followed: a target that is itself an index file is not opened here.
  auto text = read_text_file(index);
  if (!text) return index;
  auto doc = parse_json(*text);
  if (!doc) return index;
  auto target = string_member(*doc, "filePath");
  if (!target || !metadata_readable(fs::path(*target))) return index;
  return fs::path(*target);
}

}  // namespace

Result<json> read_session_messages(const std::string& session_id) {
  fs::path sessions = sessions_dir();
  if (!metadata_readable(sessions)) return err("Sessions directory does not exist");

  // The first session file in walk order that contains the id, else the
  // first file of any kind that does; the walk ends at the first session file.
  std::optional<fs::path> session_file, any_file;
  // Returning true goes on with the walk. With x.json met before x.jsonl, any_file is set first,
  // yet x.jsonl ends the walk and is chosen.
  walk_session_files(sessions, [&](const fs::path& p) {
    if (!path_contains_id(p, session_id)) return true;
    if (has_extension(p, "jsonl")) {
      session_file = p;
      return false;
    }
    if (!any_file) any_file = p;
    return true;
  });
  auto chosen = session_file ? session_file : any_file;
  if (!chosen) return err("Session " + session_id + " not found");

  fs::path path = *chosen;
  // This must come before the test for "jsonl", since the index may lead to a session file, which
  // has to be read line by line.
  if (has_extension(path, "json")) path = follow_index_file(path);
  if (has_extension(path, "jsonl")) return read_session_file(path);
  return read_session_document(path);
}

}  // namespace torvane::storage
