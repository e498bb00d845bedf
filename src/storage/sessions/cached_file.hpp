#pragma once
// What the listing keeps of one file between calls, and the stamp the file had
// when it was read: the content is trusted again only while the file's stamp
// (device, inode, size, modification and change times) stays the same, and
// never when the file had changed within two seconds of being read.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "platform/folder_files.hpp"
#include "storage/sessions/session_summary.hpp"

namespace torvane::storage {

// What the listing uses of an index file; the whole value is kept only once
// the file is listed itself (no session file of its id was found).
struct IndexFileFacts {
  std::optional<std::string> id;       // "id" when it is a string
  std::optional<std::string> project;  // "project" when it is a string
  std::optional<std::string> title;    // "title" when it is a string
  std::unique_ptr<json> value;         // the parsed file, once needed
};

struct CachedFile {
  platform::FileStamp stamp;
  bool stable = false;
  // A session file without a session header, or an index file that is not
  // JSON, is remembered as such, so that it is not read again either.
  std::optional<SessionFileSummary> session;
  std::optional<IndexFileFacts> index;
};

}  // namespace torvane::storage
