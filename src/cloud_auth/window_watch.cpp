/*
 * Watches the sign-in window in three ways that share one SignInState. The poller reads the
 * window's address, records it, and either delivers a loopback result or starts the exchange of a
 * callback's code. The watcher and the destroy hook both lead to on_window_end, which falls back
 * on the last recorded address or delivers Closed.
 */
#include "cloud_auth/window_watch.hpp"

#include <asio/experimental/as_tuple.hpp>

#include <algorithm>

#include "cloud_auth/address_rules.hpp"
#include "cloud_auth/auth_windows.hpp"
#include "cloud_auth/exchange.hpp"

namespace torvane::cloud_auth {

namespace {

// Completions as values (error code first) instead of exceptions.
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

// The poller loads the login address again at exactly these counts: at the 3rd and 10th blank
// reading, or the 25th and 50th unreadable one in a row.
constexpr std::uint8_t kBlankRenavigations[] = {3, 10};
constexpr std::uint8_t kUnreadRenavigations[] = {25, 50};

// Stops at 255; wrapping to 0 would let the counter reach the marks again.
void count(std::uint8_t& n) {
  if (n < 255) ++n;
}

bool hits(std::uint8_t n, const std::uint8_t (&marks)[2]) { return std::find(marks, marks + 2, n) != marks + 2; }

asio::awaitable<void> pause(std::chrono::milliseconds period) {
  asio::steady_timer timer(co_await asio::this_coro::executor, period);
  co_await timer.async_wait(kNoThrow);
}

// What the watcher and the hook do when the window has ended: exchange the
// code of the last address seen, or end the sign-in without a result.
void on_window_end(const WatchedWindow& w) {
  if (w.state->exchange_started.load()) return;
  auto last = w.state->last_seen();
  if (last && is_auth_callback_url(*last)) {
    if (auto code = find_auth_code(*last)) {
      w.state->exchange_started.exchange(true);
      start_exchange(*w.app, w.gateway_origin, *code, w.state->slot);
      return;
    }
  }
  // Hook and watcher can both get here, also after a result was delivered; the slot ignores all
  // but the first delivery.
  finish_sign_in(*w.state->slot, Closed{});
}

asio::awaitable<void> poll_sign_in_window_url(WatchedWindow w, base::Url login, std::uint16_t port) {
  SignInState& state = *w.state;
  const std::string login_address = login.href();
  std::uint8_t unread = 0;
  std::uint8_t blank = 0;
  for (;;) {
    co_await pause(kPollPeriod);
    auto window = w.app->get_window(w.label);
    if (!window) co_return;
    auto url = base::parse_url(window->url());
    if (!url) {
      count(unread);
      if (hits(unread, kUnreadRenavigations)) (void)window->navigate(login_address);
      continue;
    }
    unread = 0;
    // Recorded before the address is judged, so on_window_end can still find a code if the window
    // goes away before the next reading.
    state.see(*url);
    if (url->href() == "about:blank") {
      count(blank);
      if (hits(blank, kBlankRenavigations)) (void)window->navigate(login_address);
    } else {
      blank = 0;
    }

    if (is_loopback_result_url(*url, port)) {
      finish_sign_in(*state.slot, outcome_of(tokens_from_callback_url(*url)));
      spawn_close_auth_window(*w.app, w.label);
      co_return;
    }
    if (!is_auth_callback_url(*url)) continue;
    if (state.callback_seen.exchange(true)) continue;
    auto code = find_auth_code(*url);
    if (!code) continue;
    // Set before the window is hidden and the exchange starts, so that if the window ends
    // meanwhile, on_window_end returns early instead of delivering Closed ahead of the exchange's
    // result.
    state.exchange_started.exchange(true);
    if (state.exchange_claimed.exchange(true)) continue;
    window->hide();
    start_exchange(*w.app, w.gateway_origin, *code, state.slot, w.label);
    co_return;
  }
}

asio::awaitable<void> watch_sign_in_window(WatchedWindow w) {
  bool window_seen = false;
  for (;;) {
    co_await pause(kWatchPeriod);
    if (w.app->get_window(w.label)) {
      // A missing window counts as ended only once it has been found; before that it may just not
      // be there yet.
      window_seen = true;
    } else if (window_seen) {
      break;
    } else if (w.state->ended.load()) {
      // Never saw its window, and the sign-in is over: nothing to watch.
      co_return;
    }
  }
  on_window_end(w);
}

}  // namespace

void start_address_poller(const WatchedWindow& window, base::Url login, std::uint16_t receiver_port) {
  asio::co_spawn(window.app->runtime().io(), poll_sign_in_window_url(window, std::move(login), receiver_port),
                 asio::detached);
}

void start_window_watcher(const WatchedWindow& window) {
  asio::co_spawn(window.app->runtime().io(), watch_sign_in_window(window), asio::detached);
}

void hook_window_destroyed(const WatchedWindow& window) {
  window.app->listen_window_destroyed(window.label, [window] { on_window_end(window); });
}

}  // namespace torvane::cloud_auth
