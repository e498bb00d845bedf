// The X side of the GUI tests: a private Xvfb server, the windows on it, screenshots and a user-like close.
// Needs Xvfb (xvfb), xwininfo (x11-utils) and the x11_screen_image helper built next to this file.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import { readPpm, rgbToPng } from './ppm_png.mjs';

function run(command, args, display) {
  return new Promise((resolve, reject) => {
    execFile(command, args, { env: { ...process.env, DISPLAY: display, LC_ALL: 'C.UTF-8' }, encoding: 'buffer',
      maxBuffer: 256 * 1024 * 1024 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${command} ${args.join(' ')} failed: ${error.message} ${stderr.toString()}`));
      else resolve(stdout);
    });
  });
}

// Starts Xvfb on a display number it picks itself (-displayfd), so parallel runs never collide.
export function startXvfb({ screen = '1280x1024x24', timeoutMs = 15000 } = {}) {
  return new Promise((resolve, reject) => {
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp', '-noreset'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    let errors = '';
    let number = '';
    const timer = setTimeout(() => { server.kill('SIGKILL'); reject(new Error(`Xvfb did not start: ${errors}`)); },
      timeoutMs);
    server.stderr.on('data', (chunk) => { errors += chunk; });
    server.on('error', (error) => { clearTimeout(timer); reject(error); });
    server.on('exit', (code) => { clearTimeout(timer); reject(new Error(`Xvfb exited with ${code}: ${errors}`)); });
    server.stdio[3].on('data', (chunk) => {
      number += chunk;
      if (!number.includes('\n')) return;
      clearTimeout(timer);
      server.removeAllListeners('exit');
      const stopped = new Promise((done) => server.on('exit', done));
      resolve({
        display: `:${number.trim()}`,
        stop: async () => {
          if (server.exitCode === null && server.signalCode === null) server.kill('SIGTERM');
          await stopped;
        },
      });
    });
  });
}

function parseGeometry(text) {
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(text)?.[1]);
  return {
    x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'), width: field('Width'),
    height: field('Height'), viewable: /Map State:\s+IsViewable/.test(text),
  };
}

// Every mapped top-level window of the display: [{ id, title, className, x, y, width, height }]. Without a window
// manager the top-level windows are the root's children. WebKit's own helper windows are left out.
export async function topLevelWindows(display) {
  const tree = (await run('xwininfo', ['-root', '-children'], display)).toString('utf8');
  const windows = [];
  for (const line of tree.split('\n')) {
    const match = /^\s+(0x[0-9a-f]+) "(.*)": \("(.*?)" "(.*?)"\)/.exec(line);
    if (!match || match[4] === 'WebKitWebProcess') continue;
    const info = (await run('xwininfo', ['-id', match[1]], display).catch(() => Buffer.alloc(0))).toString('utf8');
    const geometry = parseGeometry(info);
    if (!geometry.viewable) continue;
    const title = /^xwininfo: Window id: 0x[0-9a-f]+ "(.*)"$/m.exec(info)?.[1] ?? match[2];
    const { viewable, ...box } = geometry;
    windows.push({ id: match[1], title, className: match[4], ...box });
  }
  return windows;
}

// What the screen shows: the whole screen, or the part of it where a window is when windowId is given (cut to the
// screen). Returns { width, height, rgb } with 3 bytes per pixel, row by row. The pixels come from the screen itself
// (x11_screen_image; helper: default env TORVANE_GUI_SCREEN_IMAGE), so a window that covers another shows as it is.
export async function screenImage(display, { windowId, helper = process.env.TORVANE_GUI_SCREEN_IMAGE } = {}) {
  if (!helper) throw new Error('screen images need x11_screen_image: set TORVANE_GUI_SCREEN_IMAGE');
  let area = [];
  if (windowId) {
    const screen = parseGeometry((await run('xwininfo', ['-root'], display)).toString('utf8'));
    const box = parseGeometry((await run('xwininfo', ['-id', windowId], display)).toString('utf8'));
    const [x, y] = [Math.max(0, box.x), Math.max(0, box.y)];
    const right = Math.min(screen.width, box.x + box.width);
    const bottom = Math.min(screen.height, box.y + box.height);
    area = [x, y, right - x, bottom - y].map(String);
  }
  return readPpm(await run(helper, area, display));
}

// Writes a PNG of the whole screen, or of one window's part of it when windowId is given. Returns { width, height }.
export async function screenshot(display, path, options = {}) {
  const image = await screenImage(display, options);
  await fs.writeFile(path, rgbToPng(image));
  return { width: image.width, height: image.height };
}

// Starts openbox on the display and waits until it manages windows (it names itself on the root window). Top-level
// windows are then the window manager's frames, so find the program's windows with xdotool. Returns { stop }.
export async function startOpenbox(display, { timeoutMs = 10000 } = {}) {
  const wm = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  const exited = new Promise((resolve) => wm.on('exit', resolve));
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const check = (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], display).catch(() => '')).toString();
    if (/window id/.test(check)) break;
    if (wm.exitCode !== null || Date.now() > deadline) {
      wm.kill('SIGKILL');
      throw new Error('openbox did not start');
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return {
    stop: async () => {
      if (wm.exitCode === null && wm.signalCode === null) wm.kill('SIGTERM');
      await exited;
    },
  };
}

// Sends WM_DELETE_WINDOW through the small helper built next to this file (x11_close_window).
export async function requestClose(display, helper, windowId) {
  await run(helper, [windowId], display);
}

// Runs xdotool on the display (XTest input, window queries); resolves with its standard output as text.
export async function xdotool(display, ...args) {
  return (await run('xdotool', args, display)).toString('utf8');
}
