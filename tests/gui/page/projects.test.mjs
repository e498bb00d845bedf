// Removing a project in the real window, with no daemon: the confirmation says which sessions the removal deletes
// for good, counted the way the command matches them (by the project the list gives a session, the last part of its
// folder), and that the folder itself stays.
//   node projects.test.mjs EXE
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch } from '../driver/inspector.mjs';
import { click, listedTitles } from './page_helpers.mjs';

const [exe] = process.argv.slice(2);
let app;
let folder;

const invoke = (name, args) => app.evaluate(`__TORVANE_INTERNALS__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)})`);
const listedProjects = () => app.evaluate(`[...document.querySelectorAll('.projects .item-title')].map((e) => e.textContent)`);

// Opens the remove confirmation of a project and answers its text; the dialog stays open.
async function removalMessage(name) {
  await click(app, `.projects button[aria-label=${JSON.stringify(`Remove ${name}`)}]`);
  return app.waitFor(`document.querySelector('.dialog .dialog-message')?.textContent`);
}

before(async () => {
  app = await launch({ exe });
  await app.waitFor(`document.querySelector('.sessions .empty')?.textContent === 'No sessions yet.'`);
  // The project "Demo App" on the folder demo-app, two sessions there and one elsewhere: the sessions add the
  // entries "demo-app" and "other" to the projects.
  folder = path.join(app.home, 'work', 'demo-app');
  await invoke('create_new_project', { name: 'Demo App', path: folder });
  for (const title of ['Demo one', 'Demo two']) await invoke('create_shared_session', { title, cwd: folder });
  await invoke('create_shared_session', { title: 'Elsewhere', cwd: path.join(app.home, 'work', 'other') });
  await click(app, '.app-header button.refresh');
  await app.waitFor(`document.querySelectorAll('.projects .item-title').length === 3`);
  await app.waitFor(`document.querySelectorAll('.sessions .item-title').length === 3`);
});

after(async () => {
  await app?.dispose();
});

test('the confirmation counts the sessions the removal deletes, and says the folder stays', async () => {
  assert.deepEqual(new Set(await listedProjects()), new Set(['Demo App', 'demo-app', 'other']));
  const cases = [
    ['demo-app', 'Remove "demo-app"? Its 2 sessions will be deleted for good. The folder itself stays on disk.'],
    ['Demo App', 'Remove "Demo App"? It has no sessions to delete. The folder itself stays on disk.'],
    ['other', 'Remove "other"? Its 1 session will be deleted for good. The folder itself stays on disk.'],
  ];
  for (const [name, message] of cases) {
    assert.equal(await removalMessage(name), message);
    await click(app, '.dialog button', 'Cancel');
    await app.waitFor(`document.querySelector('.dialog') === null`);
  }
});

test('removing does what the confirmation said', async () => {
  assert.match(await removalMessage('demo-app'), /Its 2 sessions/);
  await click(app, '.dialog button', 'Remove');
  await app.waitFor(`document.querySelectorAll('.projects .item-title').length === 2`);
  await app.waitFor(`document.querySelectorAll('.sessions .item-title').length === 1`);
  assert.deepEqual(new Set(await listedProjects()), new Set(['Demo App', 'other']));
  assert.deepEqual(await listedTitles(app), ['Elsewhere']);
  assert.ok(fs.statSync(folder).isDirectory());
});
