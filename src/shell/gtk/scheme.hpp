#pragma once
#include "shell/assets.hpp"

namespace torvane::shell::gtk {

// Serves the embedded front end under the application's origin for every web view.
void register_app_scheme(const EmbeddedAssetTable* table);

}  // namespace torvane::shell::gtk
