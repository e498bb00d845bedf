// The session list and header in the real window, with no daemon anywhere: a created session shows its title in
// both, rename and delete work through the page's own dialogs (Escape and Enter do not destroy anything), F5
// refreshes the list, a turn without a chat key is shown with the key's place, and the web view's default context
// menu is gone in release builds.
//   node sessions.test.mjs EXE BUILD_KIND   (BUILD_KIND: release or debug)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch } from '../driver/inspector.mjs';
import { click, createSession, focusElement, focusMainWindow, keys, listedTitles, type, waitForText, xdotool }
  from './page_helpers.mjs';

const [exe, buildKind] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
let app;

before(async () => {
  // The no-key turn below needs a program without a chat key.
  delete process.env.DEEPSEEK_API_KEY;
  app = await launch({ exe });
  await app.waitFor(`document.querySelector('.sessions .empty')?.textContent === 'No sessions yet.'`);
  await focusMainWindow(app);
});

after(async () => {
  await app?.dispose();
});

const headerTitle = () => waitForText(app, '.session-title');
const dialogOpen = () => app.evaluate(`document.querySelector('.dialog') !== null`);
const storageFile = (...parts) => path.join(app.storageDir, ...parts);
let sessionId;

test('a session created with a title shows it in the list and in the header', async () => {
  sessionId = await createSession(app, 'Audit of the login flow');
  assert.deepEqual(await listedTitles(app), ['Audit of the login flow']);
  assert.equal(await waitForText(app, '.title-row .count'), '0 messages');
  assert.match(await waitForText(app, '.sessions .item-sub'), /0 messages/);
  assert.ok(fs.existsSync(storageFile('sessions', `${sessionId}.json`)));
});

test('Escape cancels the rename dialog; a new title reaches the list, the header and the store', async () => {
  await click(app, '.title-row button', 'Rename');
  await app.waitFor(`document.activeElement?.matches('.dialog input')`);
  await keys(app, 'Escape');
  await app.waitFor(`document.querySelector('.dialog') === null`);
  assert.equal(await headerTitle(), 'Audit of the login flow');

  await click(app, '.title-row button', 'Rename');
  await app.waitFor(`document.activeElement?.matches('.dialog input')`);
  await keys(app, 'ctrl+a');
  await type(app, 'Login flow: token handling');
  await keys(app, 'Return');
  await app.waitFor(`document.querySelector('.session-title')?.textContent === 'Login flow: token handling'`);
  assert.deepEqual(await listedTitles(app), ['Login flow: token handling']);
  assert.equal(await dialogOpen(), false);
  assert.equal(await app.evaluate(`document.querySelector('.head-notice').textContent`), '');
  // The program renamed it itself: the side list and the index file hold the title.
  const titles = JSON.parse(fs.readFileSync(storageFile('session_titles.json'), 'utf8'));
  assert.equal(titles[sessionId], 'Login flow: token handling');
  const index = JSON.parse(fs.readFileSync(storageFile('sessions', `${sessionId}.json`), 'utf8'));
  assert.equal(index.title, 'Login flow: token handling');
});

test('a turn without a chat key is shown as the assistant turn, with the place of credentials.json', async () => {
  await focusElement(app, '.composer-input');
  await type(app, 'Is the session cookie HttpOnly?');
  await keys(app, 'Return');
  await app.waitFor(`document.querySelector('.messages.live .role-assistant:not(.is-live)')`);
  const shown = await app.evaluate(`(() => {
    const answer = document.querySelector('.messages.live .role-assistant');
    return { text: answer.querySelector('.message-text').textContent, note: answer.querySelector('.note')?.textContent,
      prompt: document.querySelector('.messages.live .role-user .message-text').textContent,
      send: document.querySelector('.composer-send').textContent };
  })()`);
  assert.equal(shown.prompt.trim(), 'Is the session cookie HttpOnly?');
  assert.match(shown.text, /^No DeepSeek API key configured\./);
  assert.ok(shown.note.includes(storageFile('credentials.json')), shown.note);
  assert.equal(shown.send, 'Send');
  // The list follows: two messages now, in the list and in the header.
  await app.waitFor(`document.querySelector('.sessions .item-sub')?.textContent.includes('2 messages')`);
  assert.equal(await waitForText(app, '.title-row .count'), '2 messages');
});

test('F5 refreshes the list with sessions made elsewhere', async () => {
  await app.evaluate(`__TORVANE_INTERNALS__.invoke('create_shared_session', { title: 'Made elsewhere' })`);
  assert.deepEqual(await listedTitles(app), ['Login flow: token handling']);
  await focusElement(app, '.composer-input');
  await keys(app, 'F5');
  await app.waitFor(`[...document.querySelectorAll('.sessions .item-title')].length === 2`);
  assert.deepEqual(new Set(await listedTitles(app)), new Set(['Login flow: token handling', 'Made elsewhere']));
  // The page was not reloaded: the turn shown above is still there.
  assert.ok(await app.evaluate(`document.querySelector('.messages .role-assistant') !== null`));
});

test('a long session opens at its newest message', async () => {
  const { id } = await app.evaluate(`__TORVANE_INTERNALS__.invoke('create_shared_session', { title: 'Long session' })`);
  await app.evaluate(`(async () => {
    for (let i = 1; i <= 60; i += 1) {
      await __TORVANE_INTERNALS__.invoke('append_session_message',
        { sessionId: ${JSON.stringify(id)}, role: i % 2 ? 'user' : 'assistant', content: 'Message ' + i + '\\n\\nwith a second paragraph' });
    }
    return true;
  })()`);
  await click(app, '.app-header button.refresh');
  await app.waitFor(`document.querySelector('.sessions li[data-session-id=${JSON.stringify(id)}] .item-sub')?.textContent.includes('60 messages')`);
  await app.evaluate(`(document.querySelector('.sessions li[data-session-id=${JSON.stringify(id)}] .item-main').click(), true)`);
  await app.waitFor(`document.querySelector('.title-row .count')?.textContent === '60 messages'`);
  const view = await app.evaluate(`(() => {
    const s = document.querySelector('.session-scroll');
    const texts = [...document.querySelectorAll('.messages .message-text')].map((e) => e.textContent.trim().split('\\n')[0]);
    return { atBottom: s.scrollHeight - s.scrollTop - s.clientHeight < 80, scrolls: s.scrollHeight > s.clientHeight,
      first: texts[0], last: texts.at(-1), shown: texts.length, older: !document.querySelector('.pager button').disabled };
  })()`);
  assert.deepEqual(view, { atBottom: true, scrolls: true, first: 'Message 11', last: 'Message 60', shown: 50, older: true });
});

test('deleting asks first: the destructive button is not the default, then the session is gone', async () => {
  await app.evaluate(`[...document.querySelectorAll('.sessions li')].find((li) => li.dataset.sessionId === ${JSON.stringify(sessionId)}).querySelector('.item-main').click(), true`);
  await app.waitFor(`document.querySelector('.session-title')?.textContent === 'Login flow: token handling'`);
  await click(app, '.title-row button', 'Delete');
  await app.waitFor(`document.activeElement?.textContent === 'Cancel' && document.activeElement.closest('.dialog')`);
  await keys(app, 'Return');
  await app.waitFor(`document.querySelector('.dialog') === null`);
  assert.equal(await headerTitle(), 'Login flow: token handling', 'Enter chose Cancel');

  await click(app, '.title-row button', 'Delete');
  await click(app, '.dialog button', 'Delete');
  await app.waitFor(`!document.querySelector('.session-title')`);
  assert.deepEqual(new Set(await listedTitles(app)), new Set(['Message 1', 'Made elsewhere']));
  const removed = JSON.parse(fs.readFileSync(storageFile('removed_sessions.json'), 'utf8'));
  assert.deepEqual(removed, [sessionId]);
  assert.equal(fs.existsSync(storageFile('sessions', `${sessionId}.json`)), false);
});

test(`the web view's context menu: ${buildKind === 'debug' ? 'shown in a debug build' : 'not shown in a release build'}`, async () => {
  const { id, x, y } = await app.windowInfo();
  const before = (await app.windows()).length;
  await xdotool(app, 'mousemove', '--window', String(parseInt(id, 16)), '700', '300');
  await xdotool(app, 'click', '3');
  await sleep(1000);
  const windows = await app.windows();
  await keys(app, 'Escape');
  const menus = windows.length - before;
  assert.equal(menus > 0, buildKind === 'debug', JSON.stringify({ windows, x, y }));
});

test('closing the window ends the program with status 0', async () => {
  assert.deepEqual(await app.close(), { code: 0, signal: null });
});
