// The session list with 10,000 sessions in the store, in the real window with no daemon: the newest shows first and
// the oldest is reached by scrolling, only the rows near the visible part are drawn while the scroll bar spans them
// all, Tab walks on through the list as it scrolls, a row's rename and delete work, and a Refresh after a change made
// elsewhere shows it and keeps the rows, the selection, the scroll position and the focus.
//   node many_sessions.test.mjs EXE
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch } from '../driver/inspector.mjs';
import { fillStore } from './fill_store.mjs';
import { click, focusElement, focusMainWindow, keys, type } from './page_helpers.mjs';

const [exe] = process.argv.slice(2);
const SESSIONS = 10000;
let app;
let oldest;
let newest;

before(async () => {
  app = await launch({ exe });
  await app.waitFor(`document.querySelector('.sessions .empty')?.textContent === 'No sessions yet.'`);
  await focusMainWindow(app);
  ({ oldest, newest } = await fillStore(app, { sessions: SESSIONS, messages: 4 }));
  await click(app, '.app-header button.refresh');
});

after(async () => {
  await app?.dispose();
});

const row = (id) => `document.querySelector(${JSON.stringify(`.sessions li[data-session-id="${id}"]`)})`;
const scroller = `document.querySelector('.sessions-panel .list-scroll')`;
// What the list shows: its drawn rows (position in the list and title), the whole list's height against one row's.
const listState = () => app.evaluate(`(() => {
  const rows = [...document.querySelectorAll('.sessions li[aria-posinset]')];
  const box = ${scroller};
  return {
    drawn: rows.length,
    first: rows[0]?.querySelector('.item-title').textContent,
    setSize: Number(rows[0]?.getAttribute('aria-setsize')),
    rowsTall: Math.round(box.scrollHeight / rows[0].getBoundingClientRect().height),
    elements: document.getElementsByTagName('*').length,
    scrollTop: box.scrollTop,
  };
})()`);

test('the newest session shows first; only rows near the visible part are drawn, the scroll bar spans all', async () => {
  await app.waitFor(row(newest), { timeoutMs: 60000 });
  const shown = await listState();
  assert.equal(shown.first, 'Newest session');
  assert.equal(shown.setSize, SESSIONS);
  assert.equal(shown.rowsTall, SESSIONS);
  assert.ok(shown.drawn < 80, `${shown.drawn} rows drawn`);
  assert.ok(shown.elements < 1000, `${shown.elements} elements`);
});

test('Tab walks on through the list as it scrolls', async () => {
  await focusElement(app, '.sessions li[aria-posinset="1"] .item-main');
  const drawnAtFirst = await app.evaluate(`document.querySelectorAll('.sessions li[aria-posinset]').length`);
  // Two stops a row: the row itself and its pin.
  for (let i = 0; i < drawnAtFirst + 10; i += 1) await keys(app, 'Tab', 'Tab');
  const reached = await app.evaluate(`(() => {
    const li = document.activeElement.closest('li');
    const box = ${scroller}.getBoundingClientRect();
    const at = li.getBoundingClientRect();
    return { position: Number(li.getAttribute('aria-posinset')), inView: at.top >= box.top - 1 && at.bottom <= box.bottom + 1 };
  })()`);
  assert.deepEqual(reached, { position: drawnAtFirst + 11, inView: true });
});

test('the oldest session is reached by scrolling, and opens', async () => {
  await app.evaluate(`(${scroller}.scrollTop = ${scroller}.scrollHeight, true)`);
  await app.waitFor(row(oldest), { timeoutMs: 10000 });
  assert.equal(await app.evaluate(`${row(oldest)}.getAttribute('aria-posinset')`), String(SESSIONS));
  assert.equal(await app.evaluate(`${row(oldest)}.querySelector('.item-title').textContent`), 'Oldest session');
  await app.evaluate(`(${row(oldest)}.querySelector('.item-main').click(), true)`);
  await app.waitFor(`document.querySelector('.session-title')?.textContent === 'Oldest session'`);
  assert.equal(await app.evaluate(`document.querySelector('.title-row .count').textContent`), '4 messages');
  assert.equal(await app.evaluate(`document.querySelectorAll('.messages .message').length`), 4);
});

test("a row's rename and delete work where the list was scrolled to", async () => {
  const scrolled = await app.evaluate(`${scroller}.scrollTop`);
  await click(app, '.title-row button', 'Rename');
  await app.waitFor(`document.activeElement?.matches('.dialog input')`);
  await keys(app, 'ctrl+a');
  await type(app, 'Oldest, renamed');
  await keys(app, 'Return');
  await app.waitFor(`${row(oldest)}?.querySelector('.item-title').textContent === 'Oldest, renamed'`);
  assert.equal(await app.evaluate(`${row(oldest)}.classList.contains('selected')`), true);
  assert.equal(await app.evaluate(`${scroller}.scrollTop`), scrolled);

  await click(app, '.title-row button', 'Delete');
  await click(app, '.dialog button', 'Delete');
  await app.waitFor(`!document.querySelector('.session-title') && ${row(oldest)} === null`);
  assert.equal((await listState()).setSize, SESSIONS - 1);
});

test('a Refresh after a change made elsewhere shows it, keeping the rows, the selection, the scroll and the focus', async () => {
  await app.evaluate(`(${scroller}.scrollTop = ${scroller}.scrollHeight / 2, true)`);
  // The middle rows are drawn: open one, put the keyboard on its pin, and note a neighbour's row.
  const picked = await app.waitFor(`(() => {
    const rows = [...document.querySelectorAll('.sessions li[aria-posinset]')];
    const box = ${scroller}.getBoundingClientRect();
    const visible = rows.filter((li) => { const r = li.getBoundingClientRect(); return r.top >= box.top && r.bottom <= box.bottom; });
    return visible.length > 3 && Number(visible[0].getAttribute('aria-posinset')) > 4000
      && { open: visible[1].dataset.sessionId, other: visible[2].dataset.sessionId };
  })()`);
  await app.evaluate(`(${row(picked.open)}.querySelector('.item-main').click(), true)`);
  await app.waitFor(`document.querySelector('.title-row .count')?.textContent === '4 messages'`);
  await app.waitFor(`(() => { const pin = ${row(picked.open)}.querySelector('.pin'); pin.focus(); return document.activeElement === pin; })()`);
  await app.evaluate(`(() => {
    window.__before = { pin: document.activeElement, other: ${row(picked.other)}, scrollTop: ${scroller}.scrollTop, changes: 0 };
    const unchanged = [...document.querySelectorAll('.sessions li[aria-posinset]')]
      .filter((li) => li.dataset.sessionId !== ${JSON.stringify(picked.other)});
    window.__observer = new MutationObserver((records) => { window.__before.changes += records.length; });
    for (const li of unchanged) window.__observer.observe(li, { subtree: true, childList: true, attributes: true, characterData: true });
    return true;
  })()`);

  await app.evaluate(`__TORVANE_INTERNALS__.invoke('rename_session', { sessionId: ${JSON.stringify(picked.other)}, newTitle: 'Renamed elsewhere' })`);
  await keys(app, 'F5');
  await app.waitFor(`${row(picked.other)}?.querySelector('.item-title').textContent === 'Renamed elsewhere'`);
  await app.waitFor(`!document.querySelector('.app-header .refresh').classList.contains('busy')`);
  const after = await app.evaluate(`(() => ({
    sameRow: ${row(picked.other)} === window.__before.other,
    focusKept: document.activeElement === window.__before.pin,
    selected: document.querySelector('.sessions li.selected')?.dataset.sessionId,
    scrollKept: ${scroller}.scrollTop === window.__before.scrollTop,
    unchangedRowsTouched: window.__before.changes,
  }))()`);
  assert.deepEqual(after, { sameRow: true, focusKept: true, selected: picked.open, scrollKept: true, unchangedRowsTouched: 0 });
});

test("choosing a project while the list is scrolled deep shows that project's sessions at once", async () => {
  await app.evaluate(`(${scroller}.scrollTop = ${scroller}.scrollHeight / 2, true)`);
  const shown = await app.evaluate(`(() => {
    const project = [...document.querySelectorAll('.projects-panel .item-title')].find((e) => e.textContent === 'project-1');
    project.closest('li').querySelector('.item-main').click();
    // Drawn in the same task as the click, before any scroll event.
    const box = ${scroller}.getBoundingClientRect();
    const visible = [...document.querySelectorAll('.sessions li[aria-posinset]')].filter((li) => {
      const r = li.getBoundingClientRect();
      return r.bottom > box.top && r.top < box.bottom;
    });
    return { visible: visible.length > 3, setSize: visible[0]?.getAttribute('aria-setsize'),
      projects: [...new Set(visible.map((li) => li.querySelector('.item-sub').textContent.split(' · ')[0]))] };
  })()`);
  assert.deepEqual(shown, { visible: true, setSize: String(SESSIONS / 25), projects: ['project-1'] });
});
