#pragma once
// The parameters a command reads, as small descriptors: each knows its key
// and kind, and reads its value from one call. A row of the command table
// lists them in the order the command reads them; read_params stops at the
// first that cannot be read.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

// A value read by any of the descriptors above: one alternative per `type`.
// A new kind of parameter adds its descriptor and its type here.
using ParamValue = std::variant<std::string, std::optional<std::string>, bool, std::optional<std::uint64_t>,
                                std::optional<json>, std::optional<platform_session::StoredPlatformGrant>,
                                std::reference_wrapper<shell::App>, std::reference_wrapper<daemon::DaemonState>,
                                std::shared_ptr<shell::Window>>;
using ParamValues = std::vector<ParamValue>;

// One descriptor with its type erased, as a row of the table keeps it.
using ParamReader = std::function<Result<ParamValue>(const CallContext&)>;

template <class P>
ParamReader param_reader(P param) {
  return [param](const CallContext& c) -> Result<ParamValue> {
    auto value = param.read(c);
    if (!value) return Error{value.error()};
    return ParamValue(std::in_place_type<typename P::type>, std::move(value).value());
  };
}

// Reads every parameter in order; the first failure is the result.
Result<ParamValues> read_params(const CallContext& ctx, const std::vector<ParamReader>& params);

}  // namespace torvane::app
