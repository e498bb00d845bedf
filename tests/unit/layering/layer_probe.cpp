// Compiled once per layer with that layer's include scope (see CMakeLists.txt).
// Each block names a header the layer must reach and headers of layers above
// or beside it that it must not.

#if defined(TORVANE_LAYER_BASE)
#if !__has_include("base/json.hpp")
#error "should be in scope: base/json.hpp"
#endif
#if __has_include("platform/home.hpp")
#error "out of layer: platform/home.hpp"
#endif
#if __has_include("storage/storage_root.hpp")
#error "out of layer: storage/storage_root.hpp"
#endif
#if __has_include("shell/app.hpp")
#error "out of layer: shell/app.hpp"
#endif
#if __has_include("app/setup.hpp")
#error "out of layer: app/setup.hpp"
#endif
#elif defined(TORVANE_LAYER_PLATFORM)
#if !__has_include("platform/home.hpp")
#error "should be in scope: platform/home.hpp"
#endif
#if !__has_include("base/json.hpp")
#error "should be in scope: base/json.hpp"
#endif
#if __has_include("storage/storage_root.hpp")
#error "out of layer: storage/storage_root.hpp"
#endif
#if __has_include("shell/app.hpp")
#error "out of layer: shell/app.hpp"
#endif
#elif defined(TORVANE_LAYER_STORAGE)
#if !__has_include("storage/storage_root.hpp")
#error "should be in scope: storage/storage_root.hpp"
#endif
#if __has_include("daemon/state.hpp")
#error "out of layer: daemon/state.hpp"
#endif
#if __has_include("chat/model.hpp")
#error "out of layer: chat/model.hpp"
#endif
#if __has_include("shell/app.hpp")
#error "out of layer: shell/app.hpp"
#endif
#if __has_include("config/context.hpp")
#error "out of layer: config/context.hpp"
#endif
#if __has_include("app/dispatch/dispatch.hpp")
#error "out of layer: app/dispatch/dispatch.hpp"
#endif
#elif defined(TORVANE_LAYER_DAEMON)
#if !__has_include("daemon/state.hpp")
#error "should be in scope: daemon/state.hpp"
#endif
#if __has_include("chat/model.hpp")
#error "out of layer: chat/model.hpp"
#endif
#if __has_include("shell/app.hpp")
#error "out of layer: shell/app.hpp"
#endif
#if __has_include("app/dispatch/dispatch.hpp")
#error "out of layer: app/dispatch/dispatch.hpp"
#endif
#elif defined(TORVANE_LAYER_CHAT)
#if !__has_include("chat/model.hpp")
#error "should be in scope: chat/model.hpp"
#endif
#if __has_include("shell/app.hpp")
#error "out of layer: shell/app.hpp"
#endif
#if __has_include("daemon/state.hpp")
#error "out of layer: daemon/state.hpp"
#endif
#if __has_include("app/dispatch/dispatch.hpp")
#error "out of layer: app/dispatch/dispatch.hpp"
#endif
#elif defined(TORVANE_LAYER_SHELL) || defined(TORVANE_LAYER_SHELL_UPDATER) || defined(TORVANE_LAYER_SHELL_HEADLESS)
#if !__has_include("shell/app.hpp")
#error "should be in scope: shell/app.hpp"
#endif
#if __has_include("shell/gtk/gtk_backend.hpp")
#error "out of layer: shell/gtk/gtk_backend.hpp"
#endif
#if __has_include("config/context.hpp")
#error "out of layer: config/context.hpp"
#endif
#if __has_include("storage/storage_root.hpp")
#error "out of layer: storage/storage_root.hpp"
#endif
#if __has_include("app/dispatch/dispatch.hpp")
#error "out of layer: app/dispatch/dispatch.hpp"
#endif
#endif

// An object file needs something in it.
int torvane_layer_probe_anchor();
