// One session: its header facts and its messages, paged on the page's side (newest page
// first), with the model's thinking folded away.
import { clear, errorLine, formatTime, h } from './dom.js';
import { errorText } from '../error-text.js';
import { DEFAULT_PAGE_SIZE, normalizeSession, pageMessages } from '../session-view-model.js';

const ROLE_LABEL = { user: 'You', assistant: 'Assistant', system: 'System' };

function messageView(message) {
  return h(
    'article',
    { class: `message role-${message.role}${message.isError ? ' is-error' : ''}` },
    h(
      'div',
      { class: 'message-meta' },
      h('span', { class: 'role' }, ROLE_LABEL[message.role]),
      h('time', {}, formatTime(message.timestamp)),
    ),
    message.thinking
      ? h('details', { class: 'thinking' }, h('summary', {}, 'Thinking'), h('pre', {}, message.thinking))
      : null,
    message.text ? h('div', { class: 'message-text' }, message.text) : null,
    message.toolCalls.length
      ? h(
          'details',
          { class: 'tool-calls' },
          h('summary', {}, `${message.toolCalls.length} tool call(s)`),
          h('pre', {}, JSON.stringify(message.toolCalls, null, 2)),
        )
      : null,
  );
}

export function createSessionView({ store, relay, inShell, log = console }) {
  const body = h('div', { class: 'session-body' });
  const element = h('section', { class: 'panel session-view' }, body);
  let current = null;
  let page = 0;
  let pageSize = DEFAULT_PAGE_SIZE;
  let loadToken = 0;

  function render() {
    if (!current) {
      clear(body, h('p', { class: 'empty' }, 'Open a session to read it.'));
      return;
    }
    const paged = pageMessages(current.session.messages, page, pageSize);
    const facts = [current.session.project, current.session.cwd, formatTime(current.session.timestamp)];
    if (current.workMode) facts.push(`mode: ${current.workMode}`);
    const notice = h('div');
    const pager = h(
      'div',
      { class: 'pager' },
      h('button', { class: 'secondary', disabled: !paged.hasOlder, onclick: () => go(page + 1) }, 'Older'),
      h('span', {}, paged.total ? `Page ${paged.page + 1} of ${paged.pageCount} · ${paged.total} messages` : 'No messages'),
      h('button', { class: 'secondary', disabled: !paged.hasNewer, onclick: () => go(page - 1) }, 'Newer'),
      h(
        'select',
        {
          'aria-label': 'Messages per page',
          onchange: (e) => {
            pageSize = Number(e.target.value);
            go(0);
          },
        },
        [20, 50, 100].map((n) => h('option', { value: String(n), selected: n === pageSize }, `${n} per page`)),
      ),
    );
    clear(
      body,
      h(
        'div',
        { class: 'session-head' },
        h('h2', {}, current.session.title),
        h('p', { class: 'item-sub' }, facts.filter(Boolean).join(' · ')),
        current.filePath && inShell
          ? h(
              'button',
              {
                class: 'secondary',
                onclick: () =>
                  store.revealInFinder(current.filePath).catch((err) => clear(notice, errorLine(errorText(err)))),
              },
              'Show file in folder',
            )
          : null,
        notice,
      ),
      pager,
      h('div', { class: 'messages' }, paged.items.map(messageView)),
    );
  }

  function go(next) {
    page = next;
    render();
  }

  // The work mode is a nice-to-have: when the daemon cannot tell it, the session still opens.
  async function loadWorkMode(sessionId, token) {
    try {
      const info = await relay.call('torvane.session.get', { sessionId });
      const mode = info?.workMode ?? info?.session?.workMode;
      if (token === loadToken && current && typeof mode === 'string') {
        current.workMode = mode;
        render();
      }
    } catch (err) {
      log.warn(`Could not read the work mode of the session: ${errorText(err)}`);
    }
  }

  async function open(sessionId) {
    const token = ++loadToken;
    current = null;
    page = 0;
    if (!sessionId) {
      render();
      return;
    }
    clear(body, h('p', { class: 'empty' }, 'Loading…'));
    try {
      const reply = await store.readSessionMessages(sessionId);
      if (token !== loadToken) return;
      current = {
        session: normalizeSession(reply, sessionId),
        filePath: typeof reply?.filePath === 'string' ? reply.filePath : '',
        workMode: null,
      };
      render();
      loadWorkMode(sessionId, token);
    } catch (err) {
      if (token === loadToken) clear(body, errorLine(errorText(err)));
    }
  }

  render();
  return { element, open };
}
