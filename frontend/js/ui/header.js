// The header bar: product name, refresh, workspace mode switch and daemon status. The whole bar
// is a drag region of the desktop window.
import { h } from './dom.js';

export function renderHeader({ mode, inShell, onModeChange, onRefresh = null }) {
  const refresh = onRefresh
    ? h(
        'button',
        { type: 'button', class: 'secondary small refresh', title: 'Refresh projects and sessions (F5)', onclick: () => onRefresh() },
        h('span', { class: 'refresh-icon', 'aria-hidden': 'true' }, '↻'),
        ' Refresh',
      )
    : null;
  const status = h('span', { class: 'status status-unknown', title: 'Daemon status' }, 'Daemon: checking…');
  const version = h('span', { class: 'version' });
  const modeSelect = h(
    'select',
    { class: 'mode-select', 'aria-label': 'Workspace mode', onchange: (e) => onModeChange(e.target.value) },
    h('option', { value: 'local', selected: mode === 'local' }, 'Local workspace'),
    h('option', { value: 'cloud', selected: mode === 'cloud' }, 'Cloud workspace'),
  );
  const bar = h(
    'header',
    { class: 'app-header', 'data-torvane-drag-region': true },
    h('img', { class: 'logo', src: '/assets/logo.svg', alt: '', width: 24, height: 24 }),
    h('span', { class: 'product' }, 'Torvane Workbench'),
    h('span', { class: 'spacer' }),
    inShell ? null : h('span', { class: 'badge' }, 'Browser'),
    refresh,
    modeSelect,
    mode === 'local' ? status : null,
    version,
  );

  return {
    element: bar,
    setDaemonStatus(health) {
      const online = health && health.ok;
      status.className = `status ${online ? 'status-online' : 'status-offline'}`;
      status.textContent = online ? 'Daemon: online' : 'Daemon: offline';
      status.title = online ? 'The local daemon answers' : health?.error || 'The local daemon does not answer';
    },
    setRefreshing(busy) {
      if (!refresh) return;
      refresh.disabled = busy;
      refresh.classList.toggle('busy', busy);
    },
    setVersion(text) {
      version.textContent = text ? `v${text}` : '';
    },
  };
}
