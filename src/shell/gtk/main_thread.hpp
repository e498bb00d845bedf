#pragma once
#include <glib.h>

#include <functional>
#include <future>

namespace torvane::shell::gtk {

// Posts fn to the GTK main loop; callable from any thread.
void post_to_main(std::function<void()> fn);

// Runs fn on the GTK main thread and waits for its value.
template <class F>
auto on_main(F fn) -> decltype(fn()) {
  if (g_main_context_is_owner(g_main_context_default())) return fn();
  using R = decltype(fn());
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
  auto fut = task->get_future();
  post_to_main([task] { (*task)(); });
  return fut.get();
}

}  // namespace torvane::shell::gtk
