import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { frontend } from './helpers.mjs';

const { pageMessages, clampPageSize, normalizeMessage, normalizeSession } = await frontend('session-view-model.js');

const numbered = (n) => Array.from({ length: n }, (_, i) => i + 1);

describe('page size', () => {
  const cases = [
    [undefined, 50],
    ['abc', 50],
    [0, 1],
    [-5, 1],
    [1, 1],
    [37.9, 37],
    [100, 100],
    [101, 100],
    ['20', 20],
  ];
  for (const [input, want] of cases) {
    test(`${String(input)} -> ${want}`, () => assert.equal(clampPageSize(input), want));
  }
});

describe('paging', () => {
  test('the first page holds the newest messages in order', () => {
    const p = pageMessages(numbered(120));
    assert.equal(p.pageSize, 50);
    assert.deepEqual(p.items, numbered(120).slice(70));
    assert.equal(p.pageCount, 3);
    assert.equal(p.hasOlder, true);
    assert.equal(p.hasNewer, false);
  });

  test('the last page holds the oldest rest', () => {
    const p = pageMessages(numbered(120), 2);
    assert.deepEqual(p.items, numbered(20));
    assert.equal(p.hasOlder, false);
    assert.equal(p.hasNewer, true);
  });

  test('pages cover every message exactly once', () => {
    const all = numbered(257);
    const seen = [];
    for (let page = 0; page < pageMessages(all, 0, 100).pageCount; page += 1) {
      seen.unshift(...pageMessages(all, page, 100).items);
    }
    assert.deepEqual(seen, all);
  });

  test('pages out of range are pulled back and an empty session has one empty page', () => {
    assert.deepEqual(pageMessages(numbered(10), 9).items, numbered(10));
    assert.deepEqual(pageMessages(numbered(10), -3).items, numbered(10));
    const empty = pageMessages(undefined);
    assert.deepEqual(empty.items, []);
    assert.equal(empty.pageCount, 1);
    assert.equal(empty.hasOlder, false);
  });

  test('a page size above 100 pages by 100', () => {
    const p = pageMessages(numbered(250), 0, 500);
    assert.equal(p.items.length, 100);
    assert.equal(p.pageCount, 3);
  });
});

describe('messages', () => {
  test('roles other than user and system count as the assistant', () => {
    const roles = ['user', 'system', 'assistant', 'toolResult', undefined, 7].map((role) => normalizeMessage({ role }).role);
    assert.deepEqual(roles, ['user', 'system', 'assistant', 'assistant', 'assistant', 'assistant']);
  });

  test('text, else content (a string or text parts)', () => {
    assert.equal(normalizeMessage({ text: 'a', content: 'b' }).text, 'a');
    assert.equal(normalizeMessage({ content: 'plain' }).text, 'plain');
    assert.equal(
      normalizeMessage({ content: [{ type: 'text', text: 'x' }, { type: 'toolCall' }, { type: 'text', text: 'y' }] }).text,
      'xy',
    );
    assert.equal(normalizeMessage({}).text, '');
  });

  test('the fields the page relies on pass through', () => {
    const view = normalizeMessage({
      id: 'abc',
      role: 'assistant',
      text: 't',
      thinking: 'plan',
      toolCalls: [{ type: 'toolCall', name: 'read' }],
      parts: [1],
      changedFiles: ['a.js'],
      isError: true,
      timestamp: '2025-03-01T09:05:07.042Z',
      toolCallId: 'call-1',
    });
    assert.deepEqual(view, {
      id: 'abc',
      role: 'assistant',
      text: 't',
      thinking: 'plan',
      toolCalls: [{ type: 'toolCall', name: 'read' }],
      parts: [1],
      changedFiles: ['a.js'],
      isError: true,
      timestamp: '2025-03-01T09:05:07.042Z',
      toolCallId: 'call-1',
    });
  });
});

describe('session', () => {
  const id = '0123456789abcdef';

  test('title from the header, else "Session " and the first 8 characters of the id', () => {
    assert.equal(normalizeSession({ header: { title: 'Audit' } }, id).title, 'Audit');
    assert.equal(normalizeSession({ header: { type: 'session' } }, id).title, 'Session 01234567');
    assert.equal(normalizeSession({ header: 42 }, id).title, 'Session 01234567');
    assert.equal(normalizeSession(null, id).title, 'Session 01234567');
  });

  test('timestamp of the header, cwd, project and messages', () => {
    const s = normalizeSession(
      {
        header: { timestamp: '2025-03-01T09:05:07.042Z' },
        cwd: '/w/demo',
        project: 'demo',
        messages: [{ role: 'user', text: 'hi' }],
      },
      id,
    );
    assert.equal(s.timestamp, '2025-03-01T09:05:07.042Z');
    assert.equal(s.cwd, '/w/demo');
    assert.equal(s.project, 'demo');
    assert.equal(s.messages[0].text, 'hi');
  });
});
