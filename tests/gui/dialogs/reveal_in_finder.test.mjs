// reveal_in_finder through the page's bridge, against fake `gdbus` and `xdg-open` programs placed first on PATH:
// each records its arguments, so the test sees exactly what the program asked the desktop for. The file manager
// service is asked first; when that call fails, xdg-open gets the folder that holds the item.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch, PageError } from '../driver/inspector.mjs';

const [exe] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
let scratch;

// A fake program that writes its arguments, one a line, to calls/<name>-<pid> (whole, through a rename) and exits
// with the status found in <name>.exit (0 when there is none).
function writeFake(bin, name) {
  const script = `#!/bin/sh
here=$(dirname "$0")
printf '%s\\n' "$@" > "$here/calls/.${name}-$$"
mv "$here/calls/.${name}-$$" "$here/calls/${name}-$$"
exit $(cat "$here/${name}.exit" 2>/dev/null || echo 0)
`;
  fs.writeFileSync(path.join(bin, name), script, { mode: 0o755 });
}

function makeBin(name, fakes) {
  const bin = path.join(scratch, name);
  fs.mkdirSync(path.join(bin, 'calls'), { recursive: true });
  for (const fake of fakes) writeFake(bin, fake);
  return bin;
}

function setExit(bin, name, status) {
  fs.writeFileSync(path.join(bin, `${name}.exit`), `${status}\n`);
}

function clearCalls(bin) {
  for (const entry of fs.readdirSync(path.join(bin, 'calls'))) fs.rmSync(path.join(bin, 'calls', entry));
}

// The argument lists of every recorded call of one fake, in no particular order.
function calls(bin, name) {
  const dir = path.join(bin, 'calls');
  return fs.readdirSync(dir).filter((entry) => entry.startsWith(`${name}-`))
    .map((entry) => fs.readFileSync(path.join(dir, entry), 'utf8').split('\n').slice(0, -1));
}

// xdg-open is left running on its own, so its record may land after the answer.
async function waitForCalls(bin, name) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const found = calls(bin, name);
    if (found.length > 0) return found;
    assert.ok(Date.now() < deadline, `${name} was never started`);
    await sleep(50);
  }
}

// A file URI with every byte outside the unreserved characters percent-encoded, so that no quote can end the
// GVariant string it is placed in.
function strictFileUri(file) {
  const strict = (segment) => encodeURIComponent(segment)
    .replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
  return `file://${file.split('/').map(strict).join('/')}`;
}

function showItemsCall(file) {
  return ['call', '--session', '--timeout', '5', '--dest', 'org.freedesktop.FileManager1', '--object-path',
    '/org/freedesktop/FileManager1', '--method', 'org.freedesktop.FileManager1.ShowItems',
    `['${strictFileUri(file)}']`, ''];
}

const reveal = (app, target) =>
  app.evaluate(`__TORVANE_INTERNALS__.invoke('reveal_in_finder', ${JSON.stringify({ path: target })})`);

before(() => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'torvane-reveal-'));
});

after(() => {
  fs.rmSync(scratch, { recursive: true, force: true });
});

test('with the file manager service and without it', async (t) => {
  const bin = makeBin('desktop', ['gdbus', 'xdg-open']);
  const items = path.join(scratch, 'items');
  const folder = path.join(items, 'a folder');
  fs.mkdirSync(folder, { recursive: true });
  const targets = ['plain.txt', 'with space.txt', "it's [1].txt", 'café.txt'].map((name) => path.join(items, name));
  for (const file of targets) fs.writeFileSync(file, 'x');
  const app = await launch({ exe, env: { PATH: `${bin}:${process.env.PATH}` } });
  t.after(() => app.dispose());

  await t.test('an existing item is shown through ShowItems with its file URI', async () => {
    for (const target of [...targets, folder]) {
      clearCalls(bin);
      assert.equal(await reveal(app, target), null, target);
      assert.deepEqual(calls(bin, 'gdbus'), [showItemsCall(target)], target);
    }
    await sleep(300);
    assert.deepEqual(calls(bin, 'xdg-open'), [], 'xdg-open started although the file manager answered');
  });

  await t.test('a missing path shows the home folder instead', async () => {
    clearCalls(bin);
    assert.equal(await reveal(app, path.join(scratch, 'no such file')), null);
    assert.deepEqual(calls(bin, 'gdbus'), [showItemsCall(app.home)]);
  });

  await t.test('when the file manager call fails, xdg-open opens the holding folder', async () => {
    setExit(bin, 'gdbus', 1);
    for (const [target, holder] of [[targets[1], items], [folder, items], [`${folder}/`, items]]) {
      clearCalls(bin);
      assert.equal(await reveal(app, target), null, target);
      assert.equal(calls(bin, 'gdbus').length, 1, target);
      assert.deepEqual(await waitForCalls(bin, 'xdg-open'), [[holder]], target);
    }
  });
});

test('without gdbus and xdg-open the error names the failed start', async (t) => {
  // PATH holds only what starting the program needs: the private session bus.
  const bin = makeBin('bare', []);
  for (const program of ['dbus-run-session', 'dbus-daemon']) {
    const found = ['/usr/bin', '/bin'].map((dir) => path.join(dir, program)).find((file) => fs.existsSync(file));
    assert.ok(found, `${program} is installed`);
    fs.symlinkSync(found, path.join(bin, program));
  }
  const app = await launch({ exe, env: { PATH: bin } });
  t.after(() => app.dispose());
  const file = path.join(scratch, 'present.txt');
  fs.writeFileSync(file, 'x');
  await assert.rejects(reveal(app, file), (error) => {
    assert.ok(error instanceof PageError, String(error));
    assert.equal(error.value, 'Failed to open in Explorer: No such file or directory (os error 2)');
    return true;
  });
});
