#pragma once
// A top-level window with its one web view, as command bodies see it.
#include <optional>
#include <string>
#include <vector>

#include "base/app_origin.hpp"
#include "base/result.hpp"

namespace torvane::shell {

struct Size {
  int width = 0;
  int height = 0;
};
struct Position {
  int x = 0;
  int y = 0;
};
struct Monitor {
  std::string name;
  Position position;
  Size size;
  double scale_factor = 1.0;
};

// The address a window's web view loads for a configured page: a page path of
// our own is served from the application's scheme, a full address is used as
// it is.
inline std::string page_address(const std::string& url) {
  return url.find("://") != std::string::npos ? url : std::string(kAppOrigin) + "/" + url;
}

class Window {
 public:
  virtual ~Window() = default;

  virtual std::string label() const = 0;
  virtual std::string title() const = 0;
  virtual void set_title(const std::string& title) = 0;
  // Address of the page shown in the window's web view.
  virtual std::string url() const = 0;
  virtual Status navigate(const std::string& url) = 0;

  virtual Size inner_size() const = 0;  // logical units
  virtual Size outer_size() const = 0;
  virtual Position inner_position() const = 0;
  virtual Position outer_position() const = 0;
  virtual double scale_factor() const = 0;

  virtual bool is_visible() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_always_on_top() const = 0;
  virtual bool is_enabled() const { return true; }
  virtual bool is_closable() const { return true; }
  virtual bool is_maximizable() const { return true; }
  virtual bool is_minimizable() const { return true; }
  virtual std::string theme() const = 0;  // "light" or "dark"

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void set_focus() = 0;
  virtual void unminimize() = 0;
  virtual void center() = 0;
  virtual void toggle_maximize() = 0;
  // Lets the user move the window with the pointer (the drag region).
  virtual Status start_dragging() = 0;
  virtual Status start_resize_dragging(const std::string& direction) = 0;
  virtual void close() = 0;    // as the user would: may end the run loop
  virtual void destroy() = 0;  // at once

  virtual std::optional<Monitor> current_monitor() const = 0;
};

}  // namespace torvane::shell
