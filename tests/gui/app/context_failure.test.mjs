// A program whose context cannot be created shows no window, writes one line
// to standard error and ends with status 101.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

const [exe] = process.argv.slice(2);

test('failed context creation ends with 101 and one line on standard error, without a window', async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'torvane-ctx-'));
  // Under a real X server, so that a window would appear if one were made.
  const xvfb = spawn('Xvfb', [':97', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  try {
    await new Promise((r) => setTimeout(r, 700));
    const env = { ...process.env, DISPLAY: ':97', HOME: home, TORVANE_CODING_AGENT_DIR: path.join(home, 'store') };
    delete env.XAUTHORITY;
    const run = spawnSync(exe, [], { env, encoding: 'utf8', timeout: 30000 });
    assert.equal(run.status, 101);
    const lines = run.stderr.split('\n').filter((l) => l.length > 0);
    assert.equal(lines.length, 1, run.stderr);
    assert.match(lines[0], /context failed during its creation/);
    const tree = spawnSync('xwininfo', ['-root', '-tree', '-display', ':97'], { encoding: 'utf8' });
    assert.doesNotMatch(tree.stdout, /Torvane Workbench/);
    assert.ok(!fs.existsSync(path.join(home, 'store')), 'nothing was set up');
  } finally {
    xvfb.kill();
    fs.rmSync(home, { recursive: true, force: true });
  }
});
