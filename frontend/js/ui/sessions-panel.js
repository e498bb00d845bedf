// Sessions: the listing (narrowed to the chosen project), create, pin and open. The listing's
// summary of a session (its title above all) is what the session view shows in its header.
import { clear, errorLine, formatTime, h } from './dom.js';
import { errorText } from '../error-text.js';
import { messageCountText } from '../chat-view-model.js';

// A session belongs to a project by the project name derived from its folder, or by that folder.
function belongsTo(session, project) {
  return session.project === project.name || (project.path !== '' && session.cwd === project.path);
}

export function createSessionsPanel({ store, onOpen, onListed = () => {} }) {
  const list = h('ul', { class: 'list sessions', 'aria-label': 'Sessions' });
  const message = h('div', { class: 'panel-message' });
  const heading = h('h2', {}, 'Sessions');
  const titleInput = h('input', { type: 'text', placeholder: 'Title (optional)', 'aria-label': 'Session title' });
  const create = h('button', { type: 'submit' }, 'New session');
  let project = null;
  let openId = null;
  let sessions = [];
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

  const summaryOf = (id) => sessions.find((s) => s.id === id) ?? null;

  function open(id) {
    openId = id;
    onOpen(id, id ? summaryOf(id) : null);
    render();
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

  function item(session) {
    const title = session.title || session.id;
    return h(
      'li',
      { class: session.id === openId ? 'selected' : '', 'data-session-id': session.id },
      h(
        'button',
        { class: 'item-main', onclick: () => open(session.id), title },
        h('span', { class: 'item-title', dir: 'auto' }, title),
        h(
          'span',
          { class: 'item-sub' },
          [session.project, messageCountText(session.messageCount), formatTime(session.updatedAt)]
            .filter(Boolean)
            .join(' · '),
        ),
      ),
      h(
        'button',
        {
          class: `pin${session.pinned ? ' pinned' : ''}`,
          title: session.pinned ? 'Unpin' : 'Pin to the top',
          'aria-label': session.pinned ? `Unpin ${title}` : `Pin ${title}`,
          'aria-pressed': session.pinned ? 'true' : 'false',
          onclick: () => run(() => store.pinSession(session.id, !session.pinned)),
        },
        session.pinned ? '★' : '☆',
      ),
    );
  }

  function render() {
    const shown = project ? sessions.filter((s) => belongsTo(s, project)) : sessions;
    const empty = loaded ? 'No sessions yet.' : 'Loading…';
    clear(list, shown.length ? shown.map(item) : h('li', { class: 'empty' }, empty));
  }

  async function refresh() {
    try {
      const reply = await store.listSessions();
      sessions = Array.isArray(reply) ? reply : [];
      loaded = true;
      render();
      onListed(summaryOf(openId));
    } catch (err) {
      clear(list, h('li', {}, errorLine(`Could not list the sessions: ${errorText(err)}`)));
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
  const element = h('section', { class: 'panel sessions-panel' }, heading, form, message, list);
  return { element, refresh, setProject, summaryOf, closed, run };
}
