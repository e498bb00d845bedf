import assert from 'node:assert/strict';
import { test } from 'node:test';
import { frontend } from './helpers.mjs';

const { removeProjectMessage } = await frontend('project-removal.js');

// The sessions of the project "Demo App" on the folder /w/demo-app: the list gives them the project "demo-app",
// the last part of their folder, and so they add the entry "demo-app" to the projects.
const demoApp = (n) => ({ id: `d${n}`, project: 'demo-app', cwd: '/w/demo-app', title: `Demo ${n}` });
const listed = [demoApp(1), demoApp(2), demoApp(3), { id: 'o1', project: 'other', cwd: '/w/other' }, { id: 'x' }];

test('the remove-project confirmation says which sessions go for good and that the folder stays', () => {
  const cases = [
    ['demo-app', listed, 'Remove "demo-app"? Its 3 sessions will be deleted for good. The folder itself stays on disk.'],
    // The command matches sessions by their project, not by the folder the list also shows them under.
    ['Demo App', listed, 'Remove "Demo App"? It has no sessions to delete. The folder itself stays on disk.'],
    ['other', listed, 'Remove "other"? Its 1 session will be deleted for good. The folder itself stays on disk.'],
    ['Other', listed, 'Remove "Other"? It has no sessions to delete. The folder itself stays on disk.'],
    // The command trims the name before it matches.
    [' demo-app ', listed, 'Remove " demo-app "? Its 3 sessions will be deleted for good. The folder itself stays on disk.'],
    ['demo-app', [], 'Remove "demo-app"? It has no sessions to delete. The folder itself stays on disk.'],
    // Before the first listing the page does not know how many.
    ['demo-app', null, 'Remove "demo-app"? Its sessions will be deleted for good. The folder itself stays on disk.'],
  ];
  for (const [name, sessions, message] of cases) assert.equal(removeProjectMessage(name, sessions), message, name);
});
