// The real program without sidecars: its diagnostics reach standard error
// through GLib's logging. Information lines appear only under
// G_MESSAGES_DEBUG, errors always.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { launch } from '../driver/inspector.mjs';

const [exe] = process.argv.slice(2);
const failed = 'Failed to start Torvane daemon sidecar: ';
const skipped = 'Browser Web assets are not bundled; skipping loopback Web server';

// Starts the program, waits until the start-up task has given up on the
// daemon and the Browser Web server, closes it and returns what it wrote.
async function startUpOutput(debug) {
  const app = await launch({ exe, env: { G_MESSAGES_DEBUG: debug, TORVANE_WEB_ROOT: undefined } });
  try {
    const deadline = Date.now() + 20000;
    while (!app.output().includes(failed) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    // The Browser Web step follows the daemon's in the same task; let it run.
    await app.evaluate('__TORVANE_INTERNALS__.invoke("daemon_info")');
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(await app.close(), { code: 0, signal: null });
    return app.output();
  } finally {
    await app.dispose();
  }
}

test('under G_MESSAGES_DEBUG=all the information lines are written too', async () => {
  const output = await startUpOutput('all');
  assert.ok(output.includes(failed), output);
  assert.ok(output.includes(skipped), output);
  assert.match(output, /torvane_desktop_lib::daemon.*Browser Web assets are not bundled/);
});

test('at the default level only warnings and errors are written', async () => {
  const output = await startUpOutput(undefined);
  assert.ok(output.includes(failed), output);
  assert.ok(!output.includes(skipped), output);
  assert.ok(!output.includes('No existing Torvane daemon detected'), output);
});
