#pragma once
// The system's folder chooser, for callers on worker threads.
#include <optional>
#include <string>

#include "base/result.hpp"

namespace torvane::platform_gtk {

// Shows a modal folder chooser titled "Select Project Folder" on the GTK main
// loop and blocks the calling thread until the user closes it. Gives the
// chosen folder, nothing when cancelled, or an error when GTK is not running.
// Must not be called on the main loop's own thread.
Result<std::optional<std::string>> choose_project_folder();

// Closes every open folder chooser as cancelled (its caller gets nothing), so
// that an exit does not wait for the user. Main thread only.
void cancel_folder_choosers();

}  // namespace torvane::platform_gtk
