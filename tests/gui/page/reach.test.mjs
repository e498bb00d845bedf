// Nothing out of reach, in the real window with no daemon: a reply with a wide code block keeps the controls inside
// the window (at the default width and at the narrowest, 900 px), Tab reaches a row's buttons and shows them, the
// focus comes back to the control that opened a dialog, and the user's own message is shown as typed.
//   node reach.test.mjs EXE
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch } from '../driver/inspector.mjs';
import { createSession, focusElement, focusMainWindow, keys, type, xdotool } from './page_helpers.mjs';

const [exe] = process.argv.slice(2);
let app;
let sessionId;

before(async () => {
  // The typed turn below is answered without a chat key.
  delete process.env.DEEPSEEK_API_KEY;
  app = await launch({ exe });
  await app.waitFor(`document.querySelector('.sessions .empty')?.textContent === 'No sessions yet.'`);
  await focusMainWindow(app);
  sessionId = await createSession(app, 'Wide reply');
});

after(async () => {
  await app?.dispose();
});

const invoke = (name, args) => app.evaluate(`__TORVANE_INTERNALS__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)})`);
const refresh = async () => {
  await focusElement(app, '.composer-input');
  await keys(app, 'F5');
};

// Where the page's parts lie against the window: what sticks out, and what a person cannot reach.
const layout = () => app.evaluate(`(() => {
  const width = innerWidth;
  const controls = {
    send: document.querySelector('.composer-send'),
    rename: [...document.querySelectorAll('.title-row button')].find((b) => b.textContent === 'Rename'),
    remove: [...document.querySelectorAll('.title-row button')].find((b) => b.textContent === 'Delete'),
    refresh: document.querySelector('.app-header .refresh'),
  };
  const outside = Object.entries(controls)
    .filter(([, el]) => { const r = el.getBoundingClientRect(); return r.width === 0 || r.left < 0 || r.right > width; })
    .map(([name]) => name);
  const pre = document.querySelector('.messages .markdown pre');
  const preBox = pre.getBoundingClientRect();
  return { width, pageWidth: document.documentElement.scrollWidth, bodyWidth: document.body.scrollWidth,
    viewRight: Math.round(document.querySelector('.session-view').getBoundingClientRect().right), outside,
    preInside: preBox.right <= width, preScrolls: pre.scrollWidth > pre.clientWidth };
})()`);

test('a wide code block scrolls in its own box; the controls stay inside the window', async () => {
  const line = `SELECT ${Array.from({ length: 80 }, (_, i) => `column_${i}`).join(', ')} FROM audit_log;`;
  await invoke('append_session_message', { sessionId, role: 'user', content: 'Which columns does the audit read?' });
  await invoke('append_session_message', { sessionId, role: 'assistant', content: `All of them:\n\n\`\`\`sql\n${line}\n\`\`\`\n` });
  await refresh();
  await app.waitFor(`document.querySelector('.messages .markdown pre')`);
  const { id } = await app.windowInfo();
  for (const width of [1280, 900]) {
    await xdotool(app, 'windowsize', String(parseInt(id, 16)), String(width), '860');
    await app.waitFor(`innerWidth === ${width}`);
    const shown = await layout();
    assert.deepEqual(shown, { width, pageWidth: width, bodyWidth: width, viewRight: width, outside: [], preInside: true,
      preScrolls: true });
  }
});

// A page expression for the element matching the selector whose text is `label` (the first, when none is given).
const element = (selector, label) => `[...document.querySelectorAll(${JSON.stringify(selector)})]
  .find((e) => ${label === undefined ? 'true' : `e.textContent === ${JSON.stringify(label)}`})`;
const focusOn = (el) => app.waitFor(`(() => { const el = ${el}; el?.focus(); return el && document.activeElement === el; })()`,
  { timeoutMs: 5000 });
// The row of the project "payments" made below, and the open session's row.
const projectRow = `${element('.projects-panel .item-title', 'payments')}?.closest('li')`;
const sessionRow = `document.querySelector('.sessions li.selected')`;

test('Tab reaches the buttons of a row and shows them', async () => {
  await focusElement(app, 'input[aria-label="Project name"]');
  await type(app, 'payments');
  await keys(app, 'Return');
  await app.waitFor(projectRow);
  // A new project is the chosen one, and the sessions list shows its sessions: choose none again.
  await focusOn(`${projectRow}.querySelector('.item-main')`);
  await keys(app, 'Return');
  await app.waitFor(`${sessionRow} && !document.querySelector('.projects-panel li.selected')`);
  // A session row has a pin button, a project row a pin and a remove button.
  const rows = [
    [sessionRow, ['.pin']],
    [projectRow, ['.pin', '.icon-remove']],
  ];
  for (const [row, buttons] of rows) {
    await focusOn(`${row}.querySelector('.item-main')`);
    for (const selector of buttons) {
      await keys(app, 'Tab');
      await app.waitFor(`document.activeElement === ${row}.querySelector(${JSON.stringify(selector)})`, { timeoutMs: 5000 });
      const seen = await app.evaluate(`(() => { const s = getComputedStyle(document.activeElement);
        return { opacity: s.opacity, visibility: s.visibility }; })()`);
      assert.deepEqual(seen, { opacity: '1', visibility: 'visible' }, selector);
    }
  }
});

test('the focus comes back to the control that opened a dialog', async () => {
  // The header's Rename and Delete, and a project's remove button; Escape closes each dialog.
  const rename = element('.title-row button', 'Rename');
  const openers = [
    [rename, '.dialog input'],
    [element('.title-row button', 'Delete'), '.dialog .secondary'],
    [`${projectRow}.querySelector('.icon-remove')`, '.dialog .secondary'],
  ];
  for (const [opener, inDialog] of openers) {
    await focusOn(opener);
    await keys(app, 'Return');
    await app.waitFor(`document.activeElement?.matches(${JSON.stringify(inDialog)})`, { timeoutMs: 5000 });
    await keys(app, 'Escape');
    await app.waitFor(`document.querySelector('.dialog') === null`, { timeoutMs: 5000 });
    const focused = await app.evaluate(`document.activeElement === ${opener} || document.activeElement?.outerHTML.slice(0, 80)`);
    assert.equal(focused, true, opener);
  }
  // A rename that goes through redraws the list and the header; the focus stays on Rename.
  await focusOn(rename);
  await keys(app, 'Return');
  await app.waitFor(`document.activeElement?.matches('.dialog input')`, { timeoutMs: 5000 });
  await keys(app, 'ctrl+a');
  await type(app, 'Audit columns');
  await keys(app, 'Return');
  await app.waitFor(`${sessionRow}?.querySelector('.item-title').textContent === 'Audit columns'`);
  await app.waitFor(`document.querySelector('.session-title')?.textContent === 'Audit columns'`);
  assert.equal(await app.evaluate(`document.activeElement === ${rename}`), true);
});

test("the user's message is shown as typed, live and from the store", async () => {
  await focusElement(app, '.composer-input');
  await type(app, 'Why is __init__.py empty?');
  await keys(app, 'shift+Return');
  await type(app, 'It holds *no* code.');
  await keys(app, 'Return');
  await app.waitFor(`document.querySelector('.messages.live .role-assistant:not(.is-live)')`);
  const typed = 'Why is __init__.py empty?\nIt holds *no* code.';
  const shown = (box) => app.evaluate(`(() => {
    const text = [...document.querySelectorAll(${JSON.stringify(`${box} .role-user .message-text`)})].at(-1);
    return { text: text.innerText, elements: text.children.length, lines: Math.round(text.getBoundingClientRect().height
      / parseFloat(getComputedStyle(text).lineHeight)) };
  })()`);
  assert.deepEqual(await shown('.messages.live'), { text: typed, elements: 0, lines: 2 });
  // Read again from the store, the turn shows among the stored messages, still as typed.
  await refresh();
  await app.waitFor(`document.querySelector('.messages.live').children.length === 0`);
  assert.deepEqual(await shown('.messages:not(.live)'), { text: typed, elements: 0, lines: 2 });
  // The assistant's answer is still markdown.
  assert.ok(await app.evaluate(`document.querySelector('.messages .role-assistant .message-text').classList.contains('markdown')`));
});
