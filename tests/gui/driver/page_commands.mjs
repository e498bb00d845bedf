// Calling the program's commands from a test through the page's bridge, as the embedded page does.
//
//   const invoke = pageInvoke(app);
//   assert.equal(await invoke('plugin:app|version'), '0.1.5');
//   assert.equal(await rejection(invoke('no_such_command')), 'Command no_such_command not found');
import assert from 'node:assert/strict';
import { PageError } from './inspector.mjs';

// A function that calls a command by name in the page of `app` (or of what `getApp()` returns, for an app launched
// later) and resolves with its reply, or rejects with a PageError carrying the error text.
export function pageInvoke(appOrGetter) {
  const current = typeof appOrGetter === 'function' ? appOrGetter : () => appOrGetter;
  return (name, args) =>
    current().evaluate(`__TORVANE_INTERNALS__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args ?? {})})`);
}

// The error text a command call was rejected with; fails the test when the call succeeded.
export async function rejection(promise) {
  try {
    await promise;
  } catch (e) {
    assert.ok(e instanceof PageError, String(e));
    return e.value;
  }
  assert.fail('the call was answered with success');
}
