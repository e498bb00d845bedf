// Calls of the daemon methods that the desktop shell relays (daemon_rpc). In the shell they go
// through the relay and its errors go back to the caller; outside it the page asks the daemon
// over HTTP itself.
import { PLATFORM_SESSION_METHODS, RELAYED_METHODS } from './daemon-methods.js';

const relayed = new Set(RELAYED_METHODS);
const platformSession = new Set(PLATFORM_SESSION_METHODS);

export function createDaemonRelay({ invoke, inShell, cloudMode, daemon }) {
  async function call(method, params = {}) {
    if (!relayed.has(method)) throw new Error(`${method} is not a relayed daemon method`);
    if (cloudMode && !platformSession.has(method)) {
      throw new Error(`${method} is not available in cloud mode`);
    }
    if (inShell) return invoke('daemon_rpc', { method, params });
    if (cloudMode) throw new Error(`${method} needs the desktop app`);
    return daemon.rpc(method, params);
  }
  return { call };
}
