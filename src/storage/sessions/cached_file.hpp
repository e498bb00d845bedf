#pragma once
// What the store keeps of one file between calls, and the stamp the file had
// when it was read. While the file's folder keeps the watch it had then, the
// content is trusted until an event names the file (which drops it).
// Otherwise it is trusted again only while the file's stamp (device, inode,
// size, modification and change times) stays the same, and never when the
// file had changed within two seconds of being read.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "platform/folder_files.hpp"

namespace torvane::storage {

// A session file's part of the listing's reply, written once as JSON text,
// and what the listing decides by. The text holds every member but three,
// which each listing puts in at the offsets: filePath (its folder's path may
// be reached under another name), pinned and title (the side lists may have
// changed).
struct SessionRow {
  std::string text;
  std::uint32_t cwd_at = 0;     // the cwd's own JSON text runs from here
  std::uint32_t cwd_end = 0;    // to here
  std::uint32_t path_at = 0;    // where the filePath value goes
  std::uint32_t pinned_at = 0;  // where the pinned value goes
  std::uint32_t title_at = 0;   // the title's own JSON text runs from here
  std::uint32_t title_end = 0;  // to here
  std::uint64_t message_count = 0;
  // No user message gave a title; it was made from the project and the id.
  bool fallback_title = false;
  std::string updated_at;
  std::string project;
};

// What the listing uses of an index file; the whole value is kept only once
// the file is listed itself (no session file of its id was found).
struct IndexFileFacts {
  std::optional<std::string> project;  // "project" when it is a string
  std::optional<std::string> title;    // "title" when it is a string
  std::unique_ptr<json> value;         // the parsed file, once needed
};

struct CachedFile {
  platform::FileStamp stamp;
  bool stable = false;
  // The epoch of the folder's watch under which events report every change
  // to the file (see TreeWatch::epoch_for); 0: only the stamp can vouch.
  std::uint32_t watch_epoch = 0;
  // The "id" that the file records: a session file's first line, or an index
  // file, that is a JSON object with a string "id". A removal looks for it.
  std::optional<std::string> recorded_id;
  // A session file without a session header, or an index file that is not
  // JSON, is remembered as such, so that it is not read again either.
  std::unique_ptr<SessionRow> session;
  std::unique_ptr<IndexFileFacts> index;
};

}  // namespace torvane::storage
