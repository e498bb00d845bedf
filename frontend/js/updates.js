// Self-update: check at start and then every 6 hours. A failed check is not worth bothering
// the user with; an available update is offered and, once installed, the app restarts.
export const UPDATE_CHECK_INTERVAL_MS = 6 * 60 * 60 * 1000;

export function startUpdateChecks({ invoke, onUpdate, setIntervalFn = setInterval }) {
  async function check() {
    try {
      const update = await invoke('plugin:updater|check', {});
      if (update && typeof update === 'object') onUpdate(update);
    } catch {
      // Offline or no update endpoint: try again at the next interval.
    }
  }
  check();
  return setIntervalFn(check, UPDATE_CHECK_INTERVAL_MS);
}

// Downloads, verifies and installs; the channel, when given, receives the download's
// Started, Progress and Finished events.
export async function downloadAndInstall(invoke, update, channel = null) {
  const args = { rid: update.rid };
  if (channel) args.onEvent = channel;
  await invoke('plugin:updater|download_and_install', args);
}

export function restartApp(invoke) {
  return invoke('plugin:process|restart', {});
}

export async function installUpdate(invoke, update, channel = null) {
  await downloadAndInstall(invoke, update, channel);
  await restartApp(invoke);
}

// Follows a download's events: onChange gets { received, total }, total null when the
// server named no length.
export function downloadProgress(onChange) {
  let received = 0;
  let total = null;
  return (message) => {
    if (!message || typeof message !== 'object') return;
    if (message.event === 'Started') {
      received = 0;
      total = Number.isFinite(message.data?.contentLength) ? message.data.contentLength : null;
    } else if (message.event === 'Progress') {
      received += Number(message.data?.chunkLength) || 0;
    } else if (message.event === 'Finished') {
      if (total === null) total = received;
    } else {
      return;
    }
    onChange({ received, total });
  };
}

export function dismissUpdate(invoke, update) {
  if (update.rid === undefined) return Promise.resolve();
  return invoke('plugin:resources|close', { rid: update.rid }).catch(() => {});
}
