// Entry point of the workbench page: finds out where it runs (desktop shell or a plain
// browser) and in which workspace mode, connects to the daemon, and lays out the screens.
import { createDaemonClient } from './daemon-client.js';
import { createDaemonRelay } from './daemon-relay.js';
import { createDesktopAccount } from './desktop-account.js';
import { interceptExternalLinks } from './external-links.js';
import { readWorkspaceMode, writeWorkspaceMode } from './mode.js';
import { runtimeConfig, shellChannels, shellInvoke } from './shell.js';
import { startUpdateChecks } from './updates.js';
import { createWorkspaceStore } from './workspace-store.js';
import { h } from './ui/dom.js';
import { renderHeader } from './ui/header.js';
import { createProjectsPanel } from './ui/projects-panel.js';
import { createSessionView } from './ui/session-view.js';
import { createSessionsPanel } from './ui/sessions-panel.js';
import { createSignInPanel } from './ui/sign-in-panel.js';
import { createUpdateBanner } from './ui/update-banner.js';

const DAEMON_STATUS_INTERVAL_MS = 30_000;

function safeStorage() {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function main() {
  const invoke = shellInvoke();
  const inShell = invoke !== null;
  const config = runtimeConfig();
  const storage = safeStorage();
  const mode = readWorkspaceMode(storage);
  const cloudMode = mode === 'cloud';

  const configToken = typeof config.daemonAuthToken === 'string' ? config.daemonAuthToken : null;
  const daemon = createDaemonClient({
    fetch: (...args) => window.fetch(...args),
    // Cloud mode never asks the shell for the daemon's token.
    daemonInfo: inShell && !cloudMode ? () => invoke('daemon_info', {}) : null,
    token: configToken,
  });
  const relay = createDaemonRelay({ invoke, inShell, cloudMode, daemon });

  const header = renderHeader({
    mode,
    inShell,
    onModeChange: (next) => {
      if (!storage) return;
      writeWorkspaceMode(storage, next);
      window.location.reload();
    },
  });
  const banner = createUpdateBanner({ invoke, makeChannel: shellChannels() ?? undefined });
  const content = h('main', { class: cloudMode ? 'layout-cloud' : 'layout-local' });
  document.body.replaceChildren(header.element, banner.element, content);

  interceptExternalLinks(document, { invoke, openWindow: (...args) => window.open(...args) });

  if (inShell) {
    invoke('plugin:app|version', {}).then(header.setVersion, () => {});
    startUpdateChecks({ invoke, onUpdate: banner.show });
  }

  if (cloudMode) {
    const account = createDesktopAccount({ invoke, inShell });
    const gatewayBase = typeof config.apiBaseUrl === 'string' ? config.apiBaseUrl.trim() : '';
    const signIn = createSignInPanel({ account, inShell, gatewayBase });
    content.append(signIn.element);
    signIn.restore();
    return;
  }

  const store = createWorkspaceStore({ invoke, inShell, daemon });
  const sessionView = createSessionView({ store, relay, inShell });
  const sessions = createSessionsPanel({ store, onOpen: (id) => sessionView.open(id) });
  const projects = createProjectsPanel({
    store,
    inShell,
    onSelect: (p) => sessions.setProject(p),
    // Removing a project hides its sessions.
    onChanged: () => sessions.refresh(),
  });
  content.append(h('div', { class: 'sidebar' }, projects.element, sessions.element), sessionView.element);

  // The lists come from the native store first, so they need not wait for the daemon's token.
  projects.refresh();
  sessions.refresh();
  const checkDaemon = () => daemon.health().then(header.setDaemonStatus);
  daemon.start().finally(() => {
    checkDaemon();
    setInterval(checkDaemon, DAEMON_STATUS_INTERVAL_MS);
  });
}

main();
