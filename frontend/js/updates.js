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

export async function installUpdate(invoke, update) {
  await invoke('plugin:updater|download_and_install', { rid: update.rid });
  await invoke('plugin:process|restart', {});
}

export function dismissUpdate(invoke, update) {
  if (update.rid === undefined) return Promise.resolve();
  return invoke('plugin:resources|close', { rid: update.rid }).catch(() => {});
}
