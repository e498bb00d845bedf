#pragma once
// Showing a file or folder in the desktop's file manager.
#include <string>

#include "base/result.hpp"

namespace torvane::platform {

// Asks the file manager service (org.freedesktop.FileManager1) to show the item
// selected; a path that does not exist stands for the home folder. Without the
// service, the folder that holds the item opens in the default handler, which
// lives on by itself. The error is the system's text for a handler that could
// not be started.
Status reveal_in_file_manager(const std::string& path);

}  // namespace torvane::platform
