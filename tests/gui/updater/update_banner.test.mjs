// Self-update in the real program: the page's banner offers a newer release from a local update server with its
// notes, the install downloads it with progress reaching the page, verifies the minisign signature and puts the new
// program in place of the running file (same mode), and the banner's restart starts the new program.
//   node update_banner.test.mjs FIXTURE_EXE UPDATE_SERVER_SCRIPT
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch } from '../driver/inspector.mjs';

const [fixtureExe, serverScript] = process.argv.slice(2);
let work;
let server;
let app;

async function startUpdateServer(folder) {
  const child = spawn(process.execPath, [serverScript, folder], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`update server: no start\n${output}`)), 10000);
    const watch = (chunk) => {
      output += chunk;
      const match = /listening on (\d+)\n/.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    };
    child.stdout.on('data', watch);
    child.stderr.on('data', watch);
    child.on('exit', (code) => reject(new Error(`update server ended with ${code}\n${output}`)));
  });
  return { base: `http://127.0.0.1:${port}`, stop: () => child.kill() };
}

const waitForFile = async (file, timeoutMs) => {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await fs.readFile(file, 'utf8');
    } catch {
      if (Date.now() > deadline) throw new Error(`${file} did not appear`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
};

// The "new release": a program that records that it ran, padded so the download comes in many pieces.
const newProgram = `#!/bin/sh\necho "new program ran" > "$HOME/restarted"\nexit 0\n# ${'x'.repeat(200_000)}\n`;

before(async () => {
  work = await fs.mkdtemp(path.join(os.tmpdir(), 'torvane-gui-updater-'));
  const site = path.join(work, 'site');
  const bin = path.join(work, 'bin');
  await fs.mkdir(site);
  await fs.mkdir(bin);
  // The program runs from a copy, which the install replaces.
  await fs.copyFile(fixtureExe, path.join(bin, 'torvane-workbench'));
  await fs.chmod(path.join(bin, 'torvane-workbench'), 0o750);

  execFileSync('minisign', ['-G', '-W', '-f', '-p', path.join(work, 'key.pub'), '-s', path.join(work, 'key.sec')]);
  const artifact = path.join(site, 'torvane-workbench-0.9.0.AppImage');
  await fs.writeFile(artifact, newProgram);
  execFileSync('minisign', ['-S', '-s', path.join(work, 'key.sec'), '-m', artifact, '-t', 'torvane 0.9.0']);
  const signature = Buffer.from(await fs.readFile(`${artifact}.minisig`)).toString('base64');

  server = await startUpdateServer(site);
  await fs.writeFile(path.join(site, 'latest.json'), JSON.stringify({
    version: '0.9.0',
    notes: 'Signed scanner rules and a faster session list.',
    pub_date: '2026-12-01T10:00:00Z',
    platforms: { [`linux-${os.arch() === 'arm64' ? 'aarch64' : 'x86_64'}`]: {
      url: `${server.base}/torvane-workbench-0.9.0.AppImage`, signature } },
  }));
  const pubkey = Buffer.from(await fs.readFile(path.join(work, 'key.pub'))).toString('base64');
  app = await launch({
    exe: path.join(bin, 'torvane-workbench'),
    env: {
      TORVANE_TEST_UPDATE_ENDPOINT: `${server.base}/latest.json`,
      TORVANE_TEST_UPDATER_PUBKEY: pubkey,
      NO_PROXY: '127.0.0.1,localhost',
    },
  });
});

after(async () => {
  await app?.dispose();
  server?.stop();
  if (work) await fs.rm(work, { recursive: true, force: true });
});

test('the banner offers the newer version, installs it with progress and restarts into it', async () => {
  await app.waitFor(`(() => {
    const banner = document.querySelector('.update-banner');
    return banner && !banner.hidden;
  })()`, { timeoutMs: 20000 });
  const offered = await app.evaluate(`({
    title: document.querySelector('.update-title').textContent,
    notes: document.querySelector('.update-notes').textContent,
    restart: document.querySelector('.update-restart') !== null,
  })`);
  assert.deepEqual(offered, {
    title: 'Torvane Workbench 0.9.0 is available.',
    notes: 'Signed scanner rules and a faster session list.',
    restart: false,
  });

  console.error('offered', offered);
  await app.evaluate(`document.querySelector('.update-install').click()`);
  console.error('clicked');
  await new Promise((r) => setTimeout(r, 3000)); console.error('status', app.exitStatus, (await fs.readFile(path.join(work, 'bin', 'torvane-workbench'))).subarray(0, 40).toString(), await app.targets());
  await app.waitFor(`document.querySelector('.update-restart') !== null`, { timeoutMs: 30000 });
  const after = await app.evaluate(`({
    note: document.querySelector('.update-note').textContent,
    max: document.querySelector('.update-progress').max,
    value: document.querySelector('.update-progress').value,
    installButton: document.querySelector('.update-install') !== null,
  })`);
  // The progress bar followed the download to its full length.
  assert.deepEqual(after, { note: ' Installed.', max: newProgram.length, value: newProgram.length,
    installButton: false });

  const installed = path.join(work, 'bin', 'torvane-workbench');
  assert.equal(await fs.readFile(installed, 'utf8'), newProgram);
  assert.equal((await fs.stat(installed)).mode & 0o7777, 0o750);
  assert.deepEqual(await fs.readdir(path.join(work, 'bin')), ['torvane-workbench']);

  // Clicked after the answer has left: the program ends at once.
  await app.evaluate(`setTimeout(() => document.querySelector('.update-restart').click(), 1500), true`);
  assert.equal(await waitForFile(path.join(app.home, 'restarted'), 20000), 'new program ran\n');
  const status = await app.waitForExit({ timeoutMs: 15000 });
  assert.equal(status?.code, 0);
});
