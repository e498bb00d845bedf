#pragma once
// The parameters a command reads, as small descriptors: each knows its key
// and kind, and reads its value from one call. A command lists them in the
// order it reads them; read_params stops at the first that cannot be read.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/dispatch/args.hpp"
#include "daemon/state.hpp"
#include "shell/app.hpp"

namespace torvane::app {

struct CallContext {
  shell::App& app;
  const shell::Invoke& call;
  ArgReader args;

  CallContext(shell::App& a, const shell::Invoke& c) : app(a), call(c), args(c.command, c.args) {}
};

struct StringArg {
  std::string_view key;
  using type = std::string;
  Result<type> read(const CallContext& c) const { return c.args.string(key); }
};
struct OptStringArg {
  std::string_view key;
  using type = std::optional<std::string>;
  Result<type> read(const CallContext& c) const { return c.args.optional_string(key); }
};
struct BoolArg {
  std::string_view key;
  using type = bool;
  Result<type> read(const CallContext& c) const { return c.args.boolean(key); }
};
struct OptCountArg {
  std::string_view key;
  using type = std::optional<std::uint64_t>;
  Result<type> read(const CallContext& c) const { return c.args.optional_count(key); }
};
struct OptValueArg {
  std::string_view key;
  using type = std::optional<json>;
  Result<type> read(const CallContext& c) const { return c.args.optional_value(key); }
};
struct OptGrantArg {
  std::string_view key;
  using type = std::optional<platform_session::StoredPlatformGrant>;
  Result<type> read(const CallContext& c) const { return c.args.optional_grant(key); }
};

// ---- injected: never read from the page's arguments ----

struct InjectApp {
  using type = std::reference_wrapper<shell::App>;
  Result<type> read(const CallContext& c) const { return std::ref(c.app); }
};
struct InjectState {
  using type = std::reference_wrapper<daemon::DaemonState>;
  Result<type> read(const CallContext& c) const { return std::ref(c.app.state<daemon::DaemonState>()); }
};
// The calling webview's window; only a webview that has its window to itself
// can be handed its window. The shell's text, never wrapped.
inline constexpr std::string_view kNotOnlyWebview = "current webview is not the only webview of its window";
struct InjectWindow {
  using type = std::shared_ptr<shell::Window>;
  Result<type> read(const CallContext& c) const {
    auto window = c.app.get_window(c.call.window_label);
    if (!window || c.call.webview_label != c.call.window_label) return err(std::string(kNotOnlyWebview));
    return window;
  }
};

// Reads every parameter in order; the first failure is the result.
template <class... P>
Result<std::tuple<typename P::type...>> read_params(const CallContext& ctx, const P&... params) {
  std::tuple<std::optional<typename P::type>...> slots;
  std::optional<std::string> error;
  auto read_one = [&](auto& slot, const auto& param) {
    if (error) return;
    auto r = param.read(ctx);
    if (r)
      slot.emplace(std::move(r).value());
    else
      error = r.error();
  };
  return [&]<std::size_t... I>(std::index_sequence<I...>) -> Result<std::tuple<typename P::type...>> {
    (read_one(std::get<I>(slots), params), ...);
    if (error) return err(*error);
    return std::tuple<typename P::type...>(std::move(*std::get<I>(slots))...);
  }(std::index_sequence_for<P...>{});
}

}  // namespace torvane::app
