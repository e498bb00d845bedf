// Using the page the way a person does: keys through xdotool (XTest) into the focused main window, clicks on the
// page's own controls, and reading back what the page shows.
import { execFile } from 'node:child_process';

export function xdotool(app, ...args) {
  return new Promise((resolve, reject) => {
    execFile('xdotool', args, { env: { ...process.env, DISPLAY: app.display } }, (error, stdout, stderr) => {
      if (error) reject(new Error(`xdotool ${args.join(' ')}: ${error.message} ${stderr}`));
      else resolve(stdout);
    });
  });
}

// With no window manager, keys go to the window that holds the input focus.
export async function focusMainWindow(app) {
  const { id } = await app.windowInfo();
  await xdotool(app, 'windowfocus', '--sync', String(parseInt(id, 16)));
}

export const keys = (app, ...names) => xdotool(app, 'key', '--delay', '30', ...names);
export const type = (app, text) => xdotool(app, 'type', '--delay', '15', text);

// Waits until the selector matches an element, and returns its text.
export function waitForText(app, selector, { timeoutMs = 15000 } = {}) {
  return app.waitFor(`document.querySelector(${JSON.stringify(selector)})?.textContent`, { timeoutMs });
}

// Clicks the element matching the selector whose text is exactly `label` (any, when no label is given).
export async function click(app, selector, label) {
  const clicked = await app.waitFor(`(() => {
    const all = [...document.querySelectorAll(${JSON.stringify(selector)})];
    const el = all.find((e) => ${label === undefined ? 'true' : `e.textContent.trim() === ${JSON.stringify(label)}`});
    if (!el || el.disabled) return false;
    el.click();
    return true;
  })()`);
  return clicked;
}

// Puts the text cursor into an element of the page (a real focus, so the next keys go there).
export function focusElement(app, selector) {
  return app.waitFor(`(() => {
    const el = document.querySelector(${JSON.stringify(selector)});
    if (!el) return false;
    el.focus();
    return document.activeElement === el;
  })()`);
}

// The titles of the session list, top to bottom.
export const listedTitles = (app) =>
  app.evaluate(`[...document.querySelectorAll('.sessions .item-title')].map((e) => e.textContent)`);

// Creates a session the way a person does: a title typed into the list's field, then "New session". Resolves with
// the new session's id once the view shows it.
export async function createSession(app, title) {
  await focusElement(app, 'input[aria-label="Session title"]');
  await type(app, title);
  await app.waitFor(`document.querySelector('input[aria-label="Session title"]').value === ${JSON.stringify(title)}`,
    { timeoutMs: 5000 });
  await click(app, '.sessions-panel button', 'New session');
  await app.waitFor(`document.querySelector('.session-title')?.textContent === ${JSON.stringify(title)}`);
  return app.evaluate(`document.querySelector('.sessions li.selected').dataset.sessionId`);
}
