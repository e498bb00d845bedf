// plugin:shell|open hands the address to the desktop's default handler and answers without waiting for it: many
// desktops' xdg-open keeps the browser in the foreground until it is closed. A fake xdg-open first on PATH stands
// for such a handler (no real browser is ever started): it records its arguments and stays until the test lets it go.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch } from '../driver/inspector.mjs';

const [exe] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
let bin;
let app;

// Records its arguments, one a line, in `opened`; then runs like a browser until `release` appears (at most a
// minute), and notes its end in `ended`.
const fakeHandler = `#!/bin/sh
here=$(dirname "$0")
printf '%s\\n' "$@" > "$here/.opened"
mv "$here/.opened" "$here/opened"
i=0
while [ ! -e "$here/release" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
: > "$here/ended"
`;

before(async () => {
  bin = fs.mkdtempSync(path.join(os.tmpdir(), 'torvane-open-'));
  fs.writeFileSync(path.join(bin, 'xdg-open'), fakeHandler, { mode: 0o755 });
  app = await launch({ exe, env: { PATH: `${bin}:${process.env.PATH}` } });
});

after(async () => {
  if (bin) fs.writeFileSync(path.join(bin, 'release'), '');
  await app?.dispose();
  if (bin) fs.rmSync(bin, { recursive: true, force: true });
});

async function waitForFile(file) {
  const deadline = Date.now() + 10000;
  while (!fs.existsSync(file)) {
    assert.ok(Date.now() < deadline, `${path.basename(file)} never appeared`);
    await sleep(50);
  }
}

test('the page is answered while the handler still runs', async () => {
  const address = 'https://192.0.2.2/report?a=1&b=2';
  const version = await app.evaluate(`__TORVANE_INTERNALS__.invoke('plugin:app|version')`);
  const answers = await app.evaluate(`(async () => {
    const internals = __TORVANE_INTERNALS__;
    const opened = internals.invoke('plugin:shell|open', { path: ${JSON.stringify(address)} });
    const version = await internals.invoke('plugin:app|version');
    return { opened: await opened, version };
  })()`);
  assert.equal(fs.existsSync(path.join(bin, 'ended')), false, 'the answers waited for the handler to end');
  assert.deepEqual(answers, { opened: null, version });
  await waitForFile(path.join(bin, 'opened'));
  assert.deepEqual(fs.readFileSync(path.join(bin, 'opened'), 'utf8').split('\n').slice(0, -1), [address]);

  fs.writeFileSync(path.join(bin, 'release'), '');
  await waitForFile(path.join(bin, 'ended'));
  assert.equal(app.exitStatus, null);
});
