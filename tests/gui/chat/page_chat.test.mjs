// A chat turn typed into the page's composer, in the real program against the fake chat-completions service: the
// answer streams into the session view piece by piece, the reasoning into its "Thinking" block, and the turn ends
// with the recorded answer rendered as markdown. An error status shows on the turn as an error. A screenshot of the
// finished view is written for a person to look at.
//   node page_chat.test.mjs FIXTURE_EXE PORT FAKE_SERVICE_SCRIPT SCREENSHOT.png
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch } from '../driver/inspector.mjs';
import { click, createSession, focusElement, focusMainWindow, keys, type } from '../page/page_helpers.mjs';
import { chatEnv, deltaLine, startFakeChatService } from './fake_service.mjs';

const [exe, port, serviceScript, screenshotFile] = process.argv.slice(2);
let service;
let app;
// A stand-in for xdg-open that records the addresses it was asked to open.
const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'torvane-page-chat-'));
const opened = path.join(bin, 'opened');
fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`, { mode: 0o755 });

before(async () => {
  service = await startFakeChatService(serviceScript, Number(port));
  app = await launch({ exe, env: { ...chatEnv, PATH: `${bin}:${process.env.PATH}` } });
  await app.waitFor(`document.querySelector('.sessions .empty')?.textContent === 'No sessions yet.'`);
  await focusMainWindow(app);
});

after(async () => {
  await app?.dispose();
  service?.stop();
  fs.rmSync(bin, { recursive: true, force: true });
});

// Records, in the page, every state of the live answer as the page draws it.
const watchLiveAnswer = () => app.evaluate(`(() => {
  window.__seen = [];
  const box = document.querySelector('.messages.live');
  const record = () => {
    const answer = box.querySelector('.role-assistant');
    if (!answer) return;
    window.__seen.push({
      text: answer.querySelector('.message-text')?.textContent ?? '',
      thinking: answer.querySelector('.thinking-text')?.textContent ?? '',
      status: answer.querySelector('.turn-status')?.textContent ?? '',
      live: answer.classList.contains('is-live'),
      send: document.querySelector('.composer-send').disabled,
    });
  };
  new MutationObserver(record).observe(box, { childList: true, subtree: true, characterData: true });
  return true;
})()`);

const reasoning = ['The login handler ', 'concatenates the user name ', 'into SQL; check the cookie too.'];
const answer = [
  '## Findings\n\nThe login handler builds its SQL from user input:\n\n',
  '```python\nquery = f"SELECT * FROM users WHERE name = \'{name}\'"\ncursor.execute(query)\n```\n\n',
  '| Severity | Issue | CWE |\n|---|---|---|\n',
  '| High | SQL injection in `login()` | CWE-89 |\n',
  '| Medium | Session cookie without `HttpOnly` | CWE-1004 |\n\n',
  '1. Use a parameterised query: `cursor.execute("SELECT * FROM users WHERE name = %s", (name,))`.\n',
  '2. Set `HttpOnly` and `Secure` on the session cookie.\n\n',
  'See the [OWASP cheat sheet](https://cheatsheetseries.owasp.org/cheatsheets/SQL_Injection_Prevention_Cheat_Sheet.html).',
];

test('a turn typed into the composer streams into the view and ends with the recorded answer', async () => {
  const sessionId = await createSession(app, 'Login handler review');
  const chunks = [
    // The live turn is redrawn once per animation frame, and WebKit under Xvfb can go several hundred
    // milliseconds without one: the reasoning pieces and the step from reasoning to answer are spaced wider
    // than such a pause, so that each shows on its own as it would on a desktop.
    ...reasoning.map((piece) => ({ text: deltaLine({ reasoning_content: piece, content: null }), delayMs: 800 })),
    ...answer.map((piece, i) => ({ text: deltaLine({ content: piece }), delayMs: i === 0 ? 800 : 200 })),
    { text: `${deltaLine({ content: '', finish_reason: 'stop' })}data: [DONE]\n\n`, delayMs: 50 },
  ];
  await service.setScripts([{ match: 'Review the login handler', chunks }]);
  await watchLiveAnswer();

  await focusElement(app, '.composer-input');
  await type(app, 'Review the login handler');
  await keys(app, 'Return');
  // The prompt shows at once, before any answer.
  await app.waitFor(`document.querySelector('.messages.live .role-user')?.textContent.includes('Review the login handler')`);
  if (screenshotFile) {
    await app.waitFor(`document.querySelector('.messages.live .role-assistant.is-live .message-text table')`);
    const { id } = await app.windowInfo();
    await app.screenshot(screenshotFile.replace(/\.png$/, '-streaming.png'), { windowId: id });
  }
  await app.waitFor(`document.querySelector('.messages.live .role-assistant:not(.is-live)')`, { timeoutMs: 20000 });

  const seen = await app.evaluate('window.__seen');
  const live = seen.filter((s) => s.live);
  // The reasoning grew in its block before any answer text, then the answer grew piece by piece.
  const thinkingStates = [...new Set(live.filter((s) => !s.text).map((s) => s.thinking))].filter(Boolean);
  assert.ok(thinkingStates.length >= 2, JSON.stringify(thinkingStates));
  assert.equal(thinkingStates.at(-1), reasoning.join(''));
  const textStates = [...new Set(live.map((s) => s.text))].filter(Boolean);
  assert.ok(textStates.length >= 3, `answer drawn in ${textStates.length} steps`);
  for (let i = 1; i < textStates.length; i += 1) {
    assert.ok(textStates[i].length >= textStates[i - 1].length, 'the live answer only grows');
  }
  assert.ok(live.some((s) => s.status.includes('Generating response...')), 'the status text shows while it runs');
  assert.ok(live.every((s) => s.send), 'Send waits while the turn runs');

  // The finished turn shows the recorded answer, rendered.
  const read = await app.evaluate(`__TORVANE_INTERNALS__.invoke('read_session_messages', { sessionId: ${JSON.stringify(sessionId)} })`);
  const recorded = read.messages.at(-1);
  assert.equal(recorded.role, 'assistant');
  const view = await app.evaluate(`(() => {
    const answer = document.querySelector('.messages.live .role-assistant');
    const text = answer.querySelector('.message-text');
    const link = text.querySelector('a');
    return {
      heading: text.querySelector('h2')?.textContent,
      code: text.querySelector('pre code')?.textContent,
      codeFont: getComputedStyle(text.querySelector('pre')).fontFamily,
      codeScroll: getComputedStyle(text.querySelector('pre')).overflowX,
      rows: [...text.querySelectorAll('table tr')].map((tr) => [...tr.children].map((c) => c.textContent)),
      items: text.querySelectorAll('ol li').length,
      link: { href: link?.getAttribute('href'), target: link?.getAttribute('target') },
      dir: text.getAttribute('dir'),
      thinkingOpen: answer.querySelector('details.thinking').open,
      thinking: answer.querySelector('.thinking-text').textContent,
      send: document.querySelector('.composer-send').textContent,
    };
  })()`);
  assert.equal(view.heading, 'Findings');
  assert.equal(view.code, 'query = f"SELECT * FROM users WHERE name = \'{name}\'"\ncursor.execute(query)\n');
  assert.match(view.codeFont, /mono/i);
  assert.equal(view.codeScroll, 'auto');
  assert.deepEqual(view.rows, [
    ['Severity', 'Issue', 'CWE'],
    ['High', 'SQL injection in login()', 'CWE-89'],
    ['Medium', 'Session cookie without HttpOnly', 'CWE-1004'],
  ]);
  assert.equal(view.items, 2);
  assert.deepEqual(view.link, {
    href: 'https://cheatsheetseries.owasp.org/cheatsheets/SQL_Injection_Prevention_Cheat_Sheet.html',
    target: '_blank',
  });
  assert.equal(view.dir, 'auto');
  assert.equal(view.thinking, reasoning.join(''));
  assert.equal(view.send, 'Send');
  const shownText = await app.evaluate(`document.querySelector('.messages.live .role-assistant .message-text').textContent`);
  assert.equal(recorded.text ?? recorded.content, answer.join(''));
  for (const cell of ['CWE-89', 'Use a parameterised query', 'OWASP cheat sheet']) assert.ok(shownText.includes(cell));

  // The list follows the turn: two messages, and the newest message in view.
  await app.waitFor(`document.querySelector('.sessions li.selected .item-sub')?.textContent.includes('2 messages')`);
  assert.ok(await app.evaluate(`(() => { const s = document.querySelector('.session-scroll');
    return s.scrollHeight - s.scrollTop - s.clientHeight < 80; })()`));

  // The first user message now names the session in the list, and the header follows it.
  const selectedTitle = `document.querySelector('.sessions li.selected .item-title')?.textContent`;
  await app.waitFor(`${selectedTitle} === 'Review the login handler'`);
  assert.equal(await app.evaluate(`document.querySelector('.session-title').textContent`), 'Review the login handler');
  // A title given elsewhere shows in the list and in the header after a refresh.
  await app.evaluate(`__TORVANE_INTERNALS__.invoke('rename_session',
    { sessionId: ${JSON.stringify(sessionId)}, newTitle: 'SQL injection in login' })`);
  await focusElement(app, '.composer-input');
  await keys(app, 'F5');
  // The refresh reads the session again: the settled turn is now shown from the store.
  await app.waitFor(`document.querySelector('.messages.live').children.length === 0
    && document.querySelector('.messages .role-assistant .message-text pre')`);
  assert.equal(await app.evaluate(`${selectedTitle}`), 'SQL injection in login');
  assert.equal(await app.evaluate(`document.querySelector('.session-title').textContent`), 'SQL injection in login');

  // A link in the answer opens outside the app, through the shell; the page stays where it is.
  const pageAddress = await app.evaluate('location.href');
  await click(app, '.messages .message-text a', 'OWASP cheat sheet');
  const deadline = Date.now() + 10000;
  while (!fs.existsSync(opened) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  assert.equal(fs.readFileSync(opened, 'utf8'), `${view.link.href}\n`);
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(fs.readFileSync(opened, 'utf8'), `${view.link.href}\n`, 'opened once');
  assert.equal(await app.evaluate('location.href'), pageAddress);

  if (screenshotFile) {
    await app.evaluate(`(document.activeElement?.blur(), true)`);
    const { id } = await app.windowInfo();
    await app.screenshot(screenshotFile, { windowId: id });
  }
});

test('an error status shows on the turn as an error', async () => {
  await createSession(app, 'Refused turn');
  const body = '{"error":{"message":"Authentication Fails","type":"authentication_error"}}';
  await service.setScripts([{ match: 'Refused turn prompt', status: 401, body }]);
  await app.evaluate(`(document.querySelector('.composer-model').value = 'deepseek-chat', true)`);
  await focusElement(app, '.composer-input');
  await type(app, 'Refused turn prompt');
  await keys(app, 'Return');
  await app.waitFor(`document.querySelector('.messages.live .role-assistant.is-error:not(.is-live)')`, { timeoutMs: 20000 });
  const shown = await app.evaluate(`(() => {
    const answer = document.querySelector('.messages.live .role-assistant');
    return { label: answer.querySelector('.role').textContent, error: answer.querySelector('.turn-error').textContent,
      alert: answer.querySelector('.turn-error').getAttribute('role') };
  })()`);
  assert.equal(shown.label, 'Assistant · error');
  assert.equal(shown.error, `Error: DeepSeek API Error (deepseek-chat): ${body}`);
  assert.equal(shown.alert, 'alert');
  const [request] = (await service.requests()).filter((r) => r.body.includes('Refused turn prompt'));
  assert.equal(JSON.parse(request.body).model, 'deepseek-chat');
});

test('while a turn runs, the header and the list count the same messages, also after a refresh', async () => {
  await createSession(app, 'Counting');
  const slow = ['Checking ', 'the ', 'handlers ', 'one ', 'by ', 'one.'].map((piece) => ({ text: deltaLine({ content: piece }), delayMs: 700 }));
  await service.setScripts([{ match: 'Count the handlers', chunks: [...slow, { text: 'data: [DONE]\n\n' }] }]);
  const counts = () => app.evaluate(`({ header: document.querySelector('.title-row .count').textContent,
    list: document.querySelector('.sessions li.selected .item-sub').textContent.match(/\\d+ messages?/)[0] })`);
  await focusElement(app, '.composer-input');
  await type(app, 'Count the handlers');
  await keys(app, 'Return');
  await app.waitFor(`document.querySelector('.messages.live .role-assistant.is-live .message-text')`);
  const atStart = await counts();
  assert.equal(atStart.header, atStart.list);
  // The list is read again while the turn runs: the store has the prompt, not yet the answer.
  await keys(app, 'F5');
  await app.waitFor(`document.querySelector('.sessions li.selected .item-sub')?.textContent.includes('1 message')`);
  assert.ok(await app.evaluate(`document.querySelector('.messages.live .role-assistant.is-live') !== null`), 'still running');
  assert.deepEqual(await counts(), { header: '1 message', list: '1 message' });
  await app.waitFor(`document.querySelector('.messages.live .role-assistant:not(.is-live)')`, { timeoutMs: 20000 });
  await app.waitFor(`document.querySelector('.sessions li.selected .item-sub')?.textContent.includes('2 messages')`);
  assert.deepEqual(await counts(), { header: '2 messages', list: '2 messages' });
});

test('closing the window ends the program with status 0', async () => {
  assert.deepEqual(await app.close(), { code: 0, signal: null });
});
