#pragma once
// The tray menu exported over com.canonical.dbusmenu, which the panels that
// host StatusNotifierItems show on a right click.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace torvane::tray {

using MenuClickHandler = std::function<void(std::string_view item_id)>;

class DbusMenu {
 public:
  // Exports the items of kTrayMenu, in order, at the object path on the
  // session bus; a click reaches on_click with the item's id.
  DbusMenu(const std::string& object_path, MenuClickHandler on_click);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace torvane::tray
