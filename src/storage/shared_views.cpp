/*
 * Turns the event log, the findings and the stored credentials into JSON values for display. Each
 * reader answers a file whose metadata cannot be read with an empty array or object, and reports a
 * failed read as an error. They differ on bad content: the event reader drops single lines that do
 * not parse, while the other two fail as a whole. Credential strings pass through a masking step
 * and leave only as previews.
 */
#include "storage/shared_views.hpp"

#include "base/text.hpp"
#include "storage/file_text.hpp"
#include "storage/storage_root.hpp"

namespace torvane::storage {
namespace {

constexpr std::size_t kPreviewBytes = 4;
constexpr std::size_t kFullyMaskedBytes = 8;

// Eight bytes or fewer become a fixed run of asterisks, because two ends of four bytes would show
// them all. A longer value keeps its ends: "abcdefghijkl" gives "abcd...ijkl".
json credential_preview(const std::string& stored) {
  std::string preview;
  if (stored.size() > kFullyMaskedBytes) {
    // Cuts move inwards at multi-byte characters, so at most four bytes of
    // each end are ever shown.
    preview = std::string(text::utf8_prefix(stored, kPreviewBytes)) + "..." +
              std::string(text::utf8_suffix(stored, kPreviewBytes));
  } else if (!stored.empty()) {
    preview = "********";
  }
  return json{{"configured", !stored.empty()}, {"preview", preview}};
}

}  // namespace

Result<json> read_shared_events(std::optional<std::uint64_t> limit) {
  const auto file = storage_root_dir() / "events.jsonl";
  if (!metadata_readable(file)) return json::array();
  auto text = read_text_file(file);
  if (!text) return err("Failed to read events: " + text.error());
  std::vector<json> events;
  std::string_view rest = *text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    line = text::trim(line);
    if (line.empty()) continue;
    auto value = parse_json(line);
    if (value) events.push_back(std::move(value.value()));
  }
  std::size_t first = 0;
  // The limit counts parsed events from the end, so dropped lines do not use it up. With 5 events
  // and a limit of 2, first is 3 and the last two stay in file order; a limit of 0 leaves none.
  if (limit && *limit < events.size()) first = events.size() - static_cast<std::size_t>(*limit);
  json out = json::array();
  for (std::size_t i = first; i < events.size(); ++i) out.push_back(std::move(events[i]));
  return out;
}

Result<json> read_shared_findings() {
  const auto file = storage_root_dir() / "findings.json";
  if (!metadata_readable(file)) return json::array();
  auto text = read_text_file(file);
  if (!text) return err("Failed to read findings: " + text.error());
  auto value = parse_json(*text);
  if (!value) return err("Invalid findings JSON: " + value.error());
  return std::move(value.value());
}

Result<json> read_shared_credentials() {
  const auto file = storage_root_dir() / "credentials.json";
  if (!metadata_readable(file)) return json::object();
  auto text = read_text_file(file);
  if (!text) return err("Failed to read credentials: " + text.error());
  auto value = parse_json(*text);
  if (!value) return err("Invalid credentials JSON: " + value.error());
  json out = json::object();
  if (!value->is_object()) return out;
  for (const auto& [name, stored] : value->items()) {
    // A value that is not a string is left out, name included.
    if (stored.is_string()) out[name] = credential_preview(stored.get<std::string>());
  }
  return out;
}

}  // namespace torvane::storage
