// Sessions: list (narrowed to the chosen project), create, pin, rename, delete and open.
import { clear, errorLine, formatTime, h } from './dom.js';
import { errorText } from '../error-text.js';

// A session belongs to a project by the project name derived from its folder, or by that folder.
function belongsTo(session, project) {
  return session.project === project.name || (project.path !== '' && session.cwd === project.path);
}

export function createSessionsPanel({ store, onOpen }) {
  const list = h('ul', { class: 'list' });
  const message = h('div');
  const heading = h('h2', {}, 'Sessions');
  const titleInput = h('input', { type: 'text', placeholder: 'Session title (optional)', 'aria-label': 'Session title' });
  let project = null;
  let openId = null;
  let sessions = [];

  const form = h(
    'form',
    {
      class: 'row',
      onsubmit: async (event) => {
        event.preventDefault();
        const title = titleInput.value.trim();
        await run(async () => {
          const summary = await store.createSession({
            title: title || null,
            cwd: project?.path ? project.path : null,
            engine: null,
            projectId: project?.name ?? null,
            project: project?.name ?? null,
            agentId: null,
            agentVersion: null,
          });
          titleInput.value = '';
          if (summary && typeof summary.id === 'string') open(summary.id);
        });
      },
    },
    titleInput,
    h('button', { type: 'submit' }, 'New session'),
  );

  function open(id) {
    openId = id;
    onOpen(id);
    render();
  }

  async function run(action) {
    clear(message);
    try {
      await action();
      await refresh();
    } catch (err) {
      clear(message, errorLine(errorText(err)));
    }
  }

  function rename(session) {
    const title = window.prompt('New session title', session.title ?? '');
    if (title === null || !title.trim()) return;
    run(() => store.renameSession(session.id, title.trim()));
  }

  function remove(session) {
    if (!window.confirm(`Delete session "${session.title}"?`)) return;
    if (openId === session.id) {
      openId = null;
      onOpen(null);
    }
    run(() => store.deleteSession(session.id));
  }

  function item(session) {
    return h(
      'li',
      { class: session.id === openId ? 'selected' : '' },
      h(
        'button',
        { class: 'item-main', onclick: () => open(session.id) },
        h('span', { class: 'item-title' }, session.pinned ? '★ ' : '', session.title || session.id),
        h(
          'span',
          { class: 'item-sub' },
          [session.project, `${session.messageCount ?? 0} messages`, formatTime(session.updatedAt)]
            .filter(Boolean)
            .join(' · '),
        ),
      ),
      h('button', { class: 'icon', onclick: () => run(() => store.pinSession(session.id, !session.pinned)) },
        session.pinned ? 'Unpin' : 'Pin'),
      h('button', { class: 'icon', onclick: () => rename(session) }, 'Rename'),
      h('button', { class: 'icon danger', onclick: () => remove(session) }, 'Delete'),
    );
  }

  function render() {
    const shown = project ? sessions.filter((s) => belongsTo(s, project)) : sessions;
    clear(list, shown.length ? shown.map(item) : h('li', { class: 'empty' }, 'No sessions yet.'));
  }

  async function refresh() {
    try {
      const reply = await store.listSessions();
      sessions = Array.isArray(reply) ? reply : [];
      render();
    } catch (err) {
      clear(list, h('li', {}, errorLine(errorText(err))));
    }
  }

  function setProject(next) {
    project = next;
    heading.textContent = project ? `Sessions of ${project.name}` : 'Sessions';
    render();
  }

  const element = h('section', { class: 'panel' }, heading, form, message, list);
  return { element, refresh, setProject };
}
