// One session: its title and facts, its messages (paged on the page's side, newest page first,
// opened at the newest message), the turns started here streaming in below them, and the
// composer.
import { clear, errorLine, formatTime, h } from './dom.js';
import { createComposer } from './composer.js';
import { answerView, promptView, storedMessageView } from './message-view.js';
import { errorText } from '../error-text.js';
import { isNoKeyText, messageCountText } from '../chat-view-model.js';
import { DEFAULT_PAGE_SIZE, normalizeSession, pageMessages } from '../session-view-model.js';

// How close to the bottom (in pixels) still counts as "reading the newest message".
const STICK_TO_BOTTOM_PX = 80;

// Outside the desktop app there is no chat: no turns, and a note in place of the composer.
const NO_CHAT = { turns: { turns: () => [], isRunning: () => false, forgetSettled: () => {} }, send: async () => false };

export function createSessionView({ store, relay, chat: givenChat, actions, inShell, credentialsFile, log = console }) {
  const chat = givenChat ?? NO_CHAT;
  const composerNote = h('p', { class: 'note composer-note' }, 'Chat needs the Torvane Workbench desktop app.');
  const head = h('div', { class: 'session-head' });
  const pagerBox = h('div');
  const storedBox = h('div', { class: 'messages' });
  const liveBox = h('div', { class: 'messages live' });
  const emptyNote = h('p', { class: 'empty-messages' }, 'No messages yet. Ask something below.');
  const scroller = h('div', { class: 'session-scroll' }, pagerBox, emptyNote, storedBox, liveBox);
  const composer = createComposer({ onSend: (prompt, options) => send(prompt, options) });
  const body = h('div', { class: 'session-body' });
  const element = h('section', { class: 'panel session-view', 'aria-label': 'Session' }, body);
  let current = null; // { id, session, summary, filePath, storedCount, workMode }
  let page = 0;
  let pageSize = DEFAULT_PAGE_SIZE;
  let loadToken = 0;
  let liveFrame = 0;

  const nearBottom = () => scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight < STICK_TO_BOTTOM_PX;
  const toBottom = () => {
    scroller.scrollTop = scroller.scrollHeight;
  };

  function showEmpty(text) {
    clear(body, h('div', { class: 'empty-state' }, h('p', {}, text)));
  }

  function liveTurns() {
    return current ? chat.turns.turns(current.id) : [];
  }

  function title() {
    const listed = current.summary?.title;
    return typeof listed === 'string' && listed !== '' ? listed : current.session.title;
  }

  // The header is built once: its buttons stay the same elements while sessions come and go, so
  // the focus can come back to them when a dialog they opened closes (a button that is disabled,
  // or drawn anew, cannot take it back and the focus would fall to the page body).
  const headTitle = h('h2', { class: 'session-title', dir: 'auto' });
  const headCount = h('span', { class: 'count' });
  const facts = h('p', { class: 'facts' });
  const notice = h('div', { class: 'head-notice' });
  function headButton(label, cls, action) {
    const button = h('button', { type: 'button', class: cls }, label);
    button.addEventListener('click', async () => {
      if (!current || button.getAttribute('aria-disabled') === 'true') return;
      clear(notice);
      button.setAttribute('aria-disabled', 'true');
      try {
        await action({ id: current.id, title: title() });
      } catch (err) {
        clear(notice, errorLine(errorText(err)));
      } finally {
        button.removeAttribute('aria-disabled');
      }
    });
    return button;
  }
  const showFile = headButton('Show file', 'secondary small', () => store.revealInFinder(current.filePath));
  head.append(
    h(
      'div',
      { class: 'title-row' },
      headTitle,
      headCount,
      h('span', { class: 'spacer' }),
      showFile,
      headButton('Rename', 'secondary small', (summary) => actions.rename(summary)),
      headButton('Delete', 'danger small', (summary) => actions.remove(summary)),
    ),
    facts,
    notice,
  );

  // The count the session list shows for this session (the messages in the store), so that the
  // two never disagree; the count read with the session until the list has it.
  function messageCount() {
    const listed = current.summary?.messageCount;
    return Number.isInteger(listed) ? listed : current.storedCount;
  }

  function renderHead() {
    const s = current.session;
    headTitle.textContent = title();
    headTitle.title = title();
    headCount.textContent = messageCountText(messageCount());
    showFile.hidden = !(current.filePath && inShell);
    facts.textContent = [s.project, s.cwd, formatTime(s.timestamp), current.workMode ? `mode: ${current.workMode}` : '']
      .filter(Boolean)
      .join(' · ');
  }

  function renderPager(paged) {
    if (paged.pageCount <= 1) {
      clear(pagerBox);
      return;
    }
    clear(
      pagerBox,
      h(
        'div',
        { class: 'pager' },
        h('button', { class: 'secondary small', disabled: !paged.hasOlder, onclick: () => go(page + 1) }, 'Older'),
        h('span', {}, `Page ${paged.page + 1} of ${paged.pageCount}`),
        h('button', { class: 'secondary small', disabled: !paged.hasNewer, onclick: () => go(page - 1) }, 'Newer'),
        h(
          'select',
          {
            class: 'small',
            'aria-label': 'Messages per page',
            onchange: (e) => {
              pageSize = Number(e.target.value);
              go(0);
            },
          },
          [20, 50, 100].map((n) => h('option', { value: String(n), selected: n === pageSize }, `${n} per page`)),
        ),
      ),
    );
  }

  function renderLive() {
    liveFrame = 0;
    if (!current) return;
    const stick = nearBottom();
    const turns = page === 0 ? liveTurns() : [];
    clear(liveBox, turns.flatMap((t) => [promptView(t), answerView(t, { credentialsFile: credentialsFile() })]));
    emptyNote.hidden = current.session.messages.length > 0 || turns.length > 0;
    composer.setRunning(chat.turns.isRunning(current.id));
    if (stick) toBottom();
  }

  function render() {
    if (!current) return;
    const paged = pageMessages(current.session.messages, page, pageSize);
    renderHead();
    renderPager(paged);
    const options = { credentialsFile: credentialsFile(), isNoKey: isNoKeyText };
    clear(storedBox, paged.items.map((m) => storedMessageView(m, options)));
    renderLive();
    clear(body, head, scroller, givenChat ? composer.element : composerNote);
  }

  function go(next) {
    page = next;
    render();
    if (page === 0) toBottom();
    else scroller.scrollTop = 0;
  }

  async function send(prompt, options) {
    if (!current) return;
    if (page !== 0) go(0);
    const id = current.id;
    const started = chat.send(id, prompt, options);
    toBottom();
    await started;
  }

  // The work mode is a nice-to-have: when the daemon cannot tell it, the session still opens.
  async function loadWorkMode(sessionId, token) {
    try {
      const info = await relay.call('torvane.session.get', { sessionId });
      const mode = info?.workMode ?? info?.session?.workMode;
      if (token === loadToken && current && typeof mode === 'string') {
        current.workMode = mode;
        renderHead();
      }
    } catch (err) {
      log.warn(`Could not read the work mode of the session: ${errorText(err)}`);
    }
  }

  async function open(sessionId, summary = null) {
    const token = ++loadToken;
    if (!sessionId) {
      current = null;
      showEmpty('Choose a session on the left, or start a new one.');
      return;
    }
    const same = current?.id === sessionId;
    if (!same) {
      current = null;
      page = 0;
      clear(notice);
      clear(body, h('div', { class: 'empty-state' }, h('p', { class: 'busy' }, 'Opening session…')));
    }
    try {
      const reply = await store.readSessionMessages(sessionId);
      if (token !== loadToken) return;
      const session = normalizeSession(reply, sessionId);
      const storedCount = session.messages.length;
      // The store now has what the settled turns said. A running turn has recorded its prompt
      // already; it stays live until it ends, so the stored copy is not shown twice.
      chat.turns.forgetSettled(sessionId);
      const last = session.messages.at(-1);
      if (chat.turns.isRunning(sessionId) && last?.role === 'user') session.messages.pop();
      current = {
        id: sessionId,
        session,
        summary: summary ?? (same ? current?.summary : null),
        filePath: typeof reply?.filePath === 'string' ? reply.filePath : '',
        storedCount,
        workMode: same ? current?.workMode : null,
      };
      render();
      toBottom();
      if (!same) composer.focus();
      loadWorkMode(sessionId, token);
    } catch (err) {
      if (token !== loadToken) return;
      current = null;
      clear(body, h('div', { class: 'empty-state' }, errorLine(`Could not open the session: ${errorText(err)}`)));
    }
  }

  showEmpty('Choose a session on the left, or start a new one.');
  return {
    element,
    open,
    get openId() {
      return current?.id ?? null;
    },
    // The listing's summary of the open session (its title, after a rename).
    setSummary(summary) {
      if (!current || !summary || summary.id !== current.id) return;
      current.summary = summary;
      renderHead();
    },
    // A turn of this session changed: redraw the live part once per frame.
    chatChanged(sessionId) {
      if (!current || sessionId !== current.id) return;
      if (!liveFrame) liveFrame = requestAnimationFrame(() => {
        renderLive();
        renderHead();
      });
    },
    // Reads the open session again; its summary stays the latest one the list gave.
    reload: () => (current ? open(current.id) : Promise.resolve()),
  };
}
