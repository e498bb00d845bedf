/*
 * Runs one sign-in on the calling thread: it checks the login address, starts the loopback
 * receiver, opens the window, starts the window's observers and then blocks on the future of a
 * one-shot slot. Receiver and observers deliver into that slot, so the wait ends with the first
 * outcome or at the time limit. The order matters: the window's settings need the receiver's port,
 * and the observers need the window's label and the shared state.
 */
#include "cloud_auth/sign_in.hpp"

#include <atomic>
#include <future>

#include "base/log.hpp"
#include "cloud_auth/address_rules.hpp"
#include "cloud_auth/auth_windows.hpp"
#include "cloud_auth/loopback_receiver.hpp"
#include "cloud_auth/sign_in_state.hpp"
#include "cloud_auth/window_watch.hpp"

namespace torvane::cloud_auth {

namespace {

// One sign-in at a time per process.
std::atomic<bool> sign_in_in_progress{false};
// Numbers the sign-in windows of a run: 1, 2, … never reused.
std::atomic<std::uint64_t> auth_window_counter{1};

// Clears the flag however the sign-in ends.
struct InProgressGuard {
  ~InProgressGuard() { sign_in_in_progress.store(false); }
};

// A closed window is a success without tokens, not an error. The last line is reached only when
// the variant holds Failed, so std::get does not throw there.
Result<std::optional<SsoTokens>> to_result(SignInOutcome outcome) {
  if (auto* tokens = std::get_if<SsoTokens>(&outcome)) return std::optional<SsoTokens>(std::move(*tokens));
  if (std::holds_alternative<Closed>(outcome)) return std::optional<SsoTokens>();
  return err(std::get<Failed>(outcome).text);
}

}  // namespace

Result<std::optional<SsoTokens>> sign_in(shell::App& app, std::string_view login_url,
                                         std::chrono::milliseconds time_limit) {
  // exchange returns the old value, so of two calls at once only one gets past. The guard comes
  // after this check; declared earlier, it would let a refused call clear the flag of the sign-in
  // still running.
  if (sign_in_in_progress.exchange(true)) return err("Sign-in already in progress");
  InProgressGuard clear_flag;

  auto login = validate_login_url(login_url);
  if (!login) return err(login.error());
  auto origin = gateway_origin(*login);
  if (!origin) return err(origin.error());

  close_stale_auth_windows(app);
  const std::string label = auth_window_label(auth_window_counter.fetch_add(1));

  auto listener = bind_loopback_listener(app.runtime().io());
  if (!listener) return err("Failed to start desktop auth receiver: " + listener.error());
  asio::error_code ec;
  const std::uint16_t port = listener->local_endpoint(ec).port();
  if (ec) return err("Failed to read desktop auth receiver port: " + ec.message());

  auto state = std::make_shared<SignInState>();
  // Must be taken before the receiver starts: a delivery empties the slot's sender, which
  // receiver() dereferences.
  std::future<SignInOutcome> outcome = state->slot->receiver();
  // Dropping it unsent, on any early return, stops the receiver as well.
  ReceiverShutdown receiver_shutdown = start_loopback_receiver(std::move(listener).value(), state->slot, *origin);

  const std::string address = login->href();
  auto window = app.create_window(sign_in_window_settings(label, address, *origin, port));
  if (!window) return err("Failed to open the sign-in window: " + window.error());
  (*window)->center();
  (*window)->show();
  (*window)->set_focus();
  // The observers are not started yet, so this path destroys the window itself.
  if (Status st = (*window)->navigate(address); !st) {
    (*window)->destroy();
    return err("Failed to navigate the sign-in window: " + st.error());
  }
  log::info(log::kLib, "Sign-in window " + label + " opened on " + redact_url_for_log(*login));

  WatchedWindow watched{&app, label, *origin, state};
  start_address_poller(watched, *login, port);
  hook_window_destroyed(watched);
  start_window_watcher(watched);

  std::future_status waited = outcome.wait_for(time_limit);
  receiver_shutdown.send();
  spawn_close_auth_window(app, label);
  // Set on a timeout as well as after a result.
  state->ended.store(true);
  if (waited != std::future_status::ready) return err("Sign-in timed out");
  try {
    return to_result(outcome.get());
  } catch (const std::future_error&) {
    return err("The sign-in window ended unexpectedly");
  }
}

Result<ordered_json> desktop_sso_login(shell::App& app, std::string_view login_url) {
  auto tokens = sign_in(app, login_url);
  if (!tokens) return err(tokens.error());
  return to_reply(*tokens);
}

}  // namespace torvane::cloud_auth
