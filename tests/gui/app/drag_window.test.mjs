// drag_window as a page with its own title bar uses it: a press in the page's header calls the command from the
// mouse-down handler, the pointer moves (xdotool, XTest) and is released. Under a window manager (openbox) the window
// follows the pointer; without one the command still answers (null or the shell's text) and nothing hangs.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { launch } from '../driver/inspector.mjs';
import { startOpenbox, startXvfb, xdotool } from '../driver/x11.mjs';

const [exe] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const cleanup = [];

after(async () => {
  for (const stop of cleanup.reverse()) await stop();
});

async function start({ windowManager }) {
  const xvfb = await startXvfb();
  cleanup.push(() => xvfb.stop());
  if (windowManager) {
    const wm = await startOpenbox(xvfb.display);
    cleanup.push(() => wm.stop());
  }
  const app = await launch({ exe, display: xvfb.display });
  cleanup.push(() => app.dispose());
  // The page's own drag area: every press calls drag_window (and only that: the shell's drag region is kept out).
  await app.evaluate(`(window.addEventListener('mousedown', (e) => {
    e.stopPropagation();
    e.preventDefault();
    window.__drag = __TORVANE_INTERNALS__.invoke('drag_window').then((value) => ({ value }), (error) => ({ error }));
  }, true), true)`);
  return app;
}

async function geometry(app) {
  const [id] = (await xdotool(app.display, 'search', '--sync', '--name', '^Torvane Workbench$')).trim().split('\n');
  const shell = await xdotool(app.display, 'getwindowgeometry', '--shell', id);
  const field = (name) => Number(new RegExp(`^${name}=(-?\\d+)$`, 'm').exec(shell)[1]);
  return { id, x: field('X'), y: field('Y') };
}

// A point of the header that is no button or field, in screen coordinates.
async function headerPoint(app) {
  const point = await app.evaluate(`(() => {
    const r = document.querySelector('[data-torvane-drag-region]').getBoundingClientRect();
    const y = Math.round(r.top + r.height / 2);
    for (let x = Math.round(r.left + r.width / 2); x < r.right; x += 10) {
      const hit = document.elementFromPoint(x, y);
      if (hit && !hit.closest('button, a, input, select, textarea')) return { x, y };
    }
    return null;
  })()`);
  assert.ok(point, 'the header has a free spot');
  const { x, y } = await geometry(app);
  return { x: x + point.x, y: y + point.y };
}

async function pressCallMoveRelease(app, from, by) {
  await xdotool(app.display, 'mousemove', '--sync', String(from.x), String(from.y));
  await xdotool(app.display, 'mousedown', '1');
  const answer = await app.waitFor('window.__drag', { timeoutMs: 10000 });
  for (let step = 1; step <= 10; step++) {
    await xdotool(app.display, 'mousemove', String(from.x + (by.x * step) / 10), String(from.y + (by.y * step) / 10));
    await sleep(30);
  }
  await sleep(200);
  await xdotool(app.display, 'mouseup', '1');
  return app.evaluate('window.__drag', { timeoutMs: 10000 }).then(() => answer);
}

test('under a window manager the window follows the pointer until the button is released', async () => {
  const app = await start({ windowManager: true });
  const before = await geometry(app);
  const answer = await pressCallMoveRelease(app, await headerPoint(app), { x: 150, y: 100 });
  assert.deepEqual(answer, { value: null });
  await sleep(300);
  const moved = await geometry(app);
  assert.ok(Math.abs(moved.x - before.x - 150) <= 5 && Math.abs(moved.y - before.y - 100) <= 5,
    `moved from ${JSON.stringify(before)} to ${JSON.stringify(moved)}`);

  // Released: moving the pointer again leaves the window where it is.
  await xdotool(app.display, 'mousemove', '--sync', '50', '50');
  await sleep(300);
  const still = await geometry(app);
  assert.deepEqual([still.x, still.y], [moved.x, moved.y]);
});

test('without a window manager the command answers and nothing hangs', async () => {
  const app = await start({ windowManager: false });
  const answer = await pressCallMoveRelease(app, await headerPoint(app), { x: 150, y: 100 });
  assert.ok(answer.value === null || typeof answer.error === 'string', JSON.stringify(answer));
  // The page and the window still answer.
  assert.equal(await app.evaluate(`__TORVANE_INTERNALS__.invoke('plugin:window|is_visible')`), true);
  assert.deepEqual(await app.close(), { code: 0, signal: null });
});
