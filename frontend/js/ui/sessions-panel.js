// Sessions: the listing (narrowed to the chosen project), create, pin and open. The listing's
// summary of a session (its title above all) is what the session view shows in its header. The
// list draws only the rows near its visible part (see virtual-list.js).
import { clear, errorLine, formatTime, h, setAttributes, setText } from './dom.js';
import { createVirtualList } from './virtual-list.js';
import { errorText } from '../error-text.js';
import { messageCountText } from '../chat-view-model.js';

// A session belongs to a project by the project name derived from its folder, or by that folder.
function belongsTo(session, project) {
  return session.project === project.name || (project.path !== '' && session.cwd === project.path);
}

export function createSessionsPanel({ store, onOpen, onListed = () => {} }) {
  const message = h('div', { class: 'panel-message' });
  const heading = h('h2', {}, 'Sessions');
  const titleInput = h('input', { type: 'text', placeholder: 'Title (optional)', 'aria-label': 'Session title' });
  const create = h('button', { type: 'submit' }, 'New session');
  let project = null;
  let openId = null;
  let sessions = [];
  let byId = new Map();
  let loaded = false;

  const form = h(
    'form',
    {
      class: 'row',
      onsubmit: async (event) => {
        event.preventDefault();
        const title = titleInput.value.trim();
        create.disabled = true;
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
          if (summary && typeof summary.id === 'string') openId = summary.id;
        });
        create.disabled = false;
        if (openId) open(openId);
      },
    },
    titleInput,
    create,
  );

  const summaryOf = (id) => byId.get(id) ?? null;
  // Every listed session, whichever project is chosen; null until the first listing.
  const listed = () => (loaded ? sessions : null);

  function open(id) {
    openId = id;
    onOpen(id, id ? summaryOf(id) : null);
    rows.redraw();
  }

  // Runs an action that changes the listing; its error shows above the list until the next
  // action succeeds.
  async function run(action) {
    clear(message);
    try {
      await action();
    } catch (err) {
      clear(message, errorLine(errorText(err)));
      return false;
    }
    await refresh();
    return true;
  }

  // One row; its handlers act on the newest summary the row was given.
  function sessionRow(first) {
    let session = first;
    const title = h('span', { class: 'item-title', dir: 'auto' });
    const sub = h('span', { class: 'item-sub' });
    const main = h('button', { class: 'item-main', onclick: () => open(session.id) }, title, sub);
    const pin = h('button', { onclick: () => run(() => store.pinSession(session.id, !session.pinned)) });
    const element = h('li', { 'data-session-id': first.id }, main, pin);
    function update(next) {
      session = next;
      const name = session.title || session.id;
      setAttributes(element, { class: session.id === openId ? 'selected' : '' });
      setAttributes(main, { title: name });
      setText(title, name);
      setText(
        sub,
        [session.project, messageCountText(session.messageCount), formatTime(session.updatedAt)].filter(Boolean).join(' · '),
      );
      setAttributes(pin, {
        class: `pin${session.pinned ? ' pinned' : ''}`,
        title: session.pinned ? 'Unpin' : 'Pin to the top',
        'aria-label': session.pinned ? `Unpin ${name}` : `Pin ${name}`,
        'aria-pressed': session.pinned ? 'true' : 'false',
      });
      setText(pin, session.pinned ? '★' : '☆');
    }
    update(first);
    return { element, update };
  }

  const rows = createVirtualList({ className: 'sessions', label: 'Sessions', keyOf: (s) => s.id, createRow: sessionRow });

  function render() {
    const shown = project ? sessions.filter((s) => belongsTo(s, project)) : sessions;
    if (shown.length) rows.setItems(shown);
    else rows.showNote(h('li', { class: 'empty' }, loaded ? 'No sessions yet.' : 'Loading…'));
  }

  async function refresh() {
    try {
      const reply = await store.listSessions();
      sessions = Array.isArray(reply) ? reply.filter((s) => s && typeof s.id === 'string') : [];
      byId = new Map(sessions.map((s) => [s.id, s]));
      loaded = true;
      render();
      onListed(summaryOf(openId));
    } catch (err) {
      rows.showNote(h('li', {}, errorLine(`Could not list the sessions: ${errorText(err)}`)));
    }
  }

  function setProject(next) {
    project = next;
    heading.textContent = project ? `Sessions · ${project.name}` : 'Sessions';
    render();
  }

  // The open session is gone (deleted): nothing is selected any more.
  function closed(id) {
    if (openId === id) open(null);
  }

  render();
  const element = h('section', { class: 'panel sessions-panel' }, heading, form, message, rows.element);
  return { element, refresh, setProject, summaryOf, listed, closed, run };
}
