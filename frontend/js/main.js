// Entry point of the workbench page: finds out where it runs (desktop shell or a plain
// browser) and in which workspace mode, connects to the daemon, and lays out the screens.
import { createChat } from './chat.js';
import { createDaemonClient } from './daemon-client.js';
import { createDaemonRelay } from './daemon-relay.js';
import { createDesktopAccount } from './desktop-account.js';
import { interceptExternalLinks } from './external-links.js';
import { readWorkspaceMode, writeWorkspaceMode } from './mode.js';
import { runtimeConfig, shellChannels, shellInternals, shellInvoke } from './shell.js';
import { startUpdateChecks } from './updates.js';
import { createWorkspaceStore } from './workspace-store.js';
import { askText, confirmDestructive } from './ui/dialog.js';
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

  let refreshAll = null;
  const header = renderHeader({
    mode,
    inShell,
    onModeChange: (next) => {
      if (!storage) return;
      writeWorkspaceMode(storage, next);
      window.location.reload();
    },
    onRefresh: cloudMode ? null : () => refreshAll?.(),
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
  // Where the chat key belongs, for the reply that says none is configured.
  let credentialsFile = '';
  if (inShell) {
    store.storageInfo().then(
      (info) => {
        if (typeof info?.credentials_file === 'string') credentialsFile = info.credentials_file;
      },
      () => {},
    );
  }

  let sessions = null;
  let sessionView = null;
  const chat = inShell
    ? createChat({
        invoke,
        listen: (event, handler) => shellInternals().event.listen(event, handler),
        onChange: (id) => sessionView.chatChanged(id),
        // A turn changes the session's count and order in the list.
        onSettled: () => sessions.refresh(),
      })
    : null;

  const actions = {
    async rename(session) {
      const title = await askText({ title: 'Rename session', label: 'Title', value: session.title, confirmLabel: 'Rename' });
      if (title === null) return;
      await store.renameSession(session.id, title);
      await sessions.refresh();
    },
    async remove(session) {
      const confirmed = await confirmDestructive({
        title: 'Delete session',
        message: `Delete "${session.title}"? Its messages are removed from this computer.`,
        confirmLabel: 'Delete',
      });
      if (!confirmed) return;
      await store.deleteSession(session.id);
      sessions.closed(session.id);
      await sessions.refresh();
    },
  };

  sessionView = createSessionView({
    store,
    relay,
    chat,
    actions,
    inShell,
    credentialsFile: () => credentialsFile,
  });
  sessions = createSessionsPanel({
    store,
    onOpen: (id, summary) => sessionView.open(id, summary),
    onListed: (summary) => sessionView.setSummary(summary),
  });
  const projects = createProjectsPanel({
    store,
    inShell,
    onSelect: (p) => sessions.setProject(p),
    // Removing a project deletes its sessions.
    onChanged: () => sessions.refresh(),
    listedSessions: () => sessions.listed(),
  });
  content.append(h('div', { class: 'sidebar' }, projects.element, sessions.element), sessionView.element);

  refreshAll = async () => {
    header.setRefreshing(true);
    try {
      // The sessions are asked for first: the native commands answer in turn, and the projects'
      // listing goes through the sessions too.
      await Promise.all([sessions.refresh(), projects.refresh(), sessionView.reload()]);
    } finally {
      header.setRefreshing(false);
    }
  };
  // F5 and Ctrl+R refresh the lists instead of reloading the page (which would drop running turns).
  window.addEventListener('keydown', (event) => {
    const key = event.key.toLowerCase();
    if (event.key === 'F5' || ((event.ctrlKey || event.metaKey) && key === 'r' && !event.altKey)) {
      event.preventDefault();
      refreshAll();
    }
  });

  // The lists come from the native store first, so they need not wait for the daemon's token.
  refreshAll();
  const checkDaemon = () => daemon.health().then(header.setDaemonStatus);
  daemon.start().finally(() => {
    checkDaemon();
    setInterval(checkDaemon, DAEMON_STATUS_INTERVAL_MS);
  });
}

main();
