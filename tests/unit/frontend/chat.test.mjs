import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { deferred, frontend, recordingLog } from './helpers.mjs';

const { createChatTurns, errorLineText, messageCountText, NO_KEY_PREFIX } =
  await frontend('chat-view-model.js');
const { createChat, CHAT_EVENT } = await frontend('chat.js');

const ev = (sessionId, stage, extra = {}) => ({
  sessionId,
  stage,
  delta: '',
  thinkingDelta: '',
  statusText: { thinking: 'Thinking...', generating: 'Generating response...', error: 'Error occurred', done: 'Completed' }[stage],
  ...extra,
});

// What one turn looks like to the view, without the bookkeeping.
const shown = (t) => ({ running: t.running, stage: t.stage, status: t.status, thinking: t.thinking, text: t.text, error: t.error, noKey: t.noKey });

describe('a turn follows its events in order', () => {
  test('reasoning, then answer, then done with the full text, then the reply', () => {
    const turns = createChatTurns();
    turns.begin('s1', 'Scan it');
    const steps = [
      [ev('s1', 'thinking', { statusText: 'Thinking & analyzing context...' }), { stage: 'thinking', status: 'Thinking & analyzing context...', thinking: '', text: '' }],
      [ev('s1', 'thinking', { thinkingDelta: 'Look at ' }), { stage: 'thinking', status: 'Thinking...', thinking: 'Look at ', text: '' }],
      [ev('s1', 'thinking', { thinkingDelta: 'ports.' }), { stage: 'thinking', thinking: 'Look at ports.', text: '' }],
      [ev('s1', 'generating', { delta: 'Run ' }), { stage: 'generating', status: 'Generating response...', text: 'Run ' }],
      [ev('s1', 'generating', { delta: '`nmap` ✅' }), { text: 'Run `nmap` ✅' }],
      // "done" replaces the live text with the final one (emoji removed by the program).
      [ev('s1', 'done', { fullText: 'Run `nmap`' }), { stage: 'done', status: 'Completed', text: 'Run `nmap`', thinking: 'Look at ports.' }],
    ];
    for (const [payload, want] of steps) {
      assert.equal(turns.applyEvent(payload), 's1');
      const [turn] = turns.turns('s1');
      for (const [key, value] of Object.entries(want)) assert.equal(turn[key], value, `${payload.stage}: ${key}`);
      assert.equal(turn.running, true);
    }
    assert.equal(turns.isRunning('s1'), true);
    turns.resolve('s1', { text: 'Run `nmap`', thinking: 'Look at ports.', model: 'deepseek-reasoner', usage: null });
    assert.deepEqual(shown(turns.turns('s1')[0]), {
      running: false, stage: 'done', status: '', thinking: 'Look at ports.', text: 'Run `nmap`', error: null, noKey: false,
    });
    assert.equal(turns.isRunning('s1'), false);
  });

  test('pieces after done, and events of an unknown stage, change nothing', () => {
    const turns = createChatTurns();
    turns.begin('s1', 'p');
    turns.applyEvent(ev('s1', 'generating', { delta: 'a' }));
    assert.equal(turns.applyEvent(ev('s1', 'queued', { delta: 'x' })), null);
    turns.applyEvent(ev('s1', 'done', { fullText: 'final' }));
    assert.equal(turns.applyEvent(ev('s1', 'generating', { delta: 'late' })), null);
    assert.equal(turns.turns('s1')[0].text, 'final');
  });
});

describe('events are routed by session', () => {
  test('two sessions stream at once without mixing', () => {
    const turns = createChatTurns();
    turns.begin('a', 'pa');
    turns.begin('b', 'pb');
    const order = [['a', 'A1'], ['b', 'B1'], ['a', 'A2'], ['b', 'B2'], ['b', 'B3']];
    for (const [id, piece] of order) assert.equal(turns.applyEvent(ev(id, 'generating', { delta: piece })), id);
    assert.equal(turns.turns('a')[0].text, 'A1A2');
    assert.equal(turns.turns('b')[0].text, 'B1B2B3');
  });

  test('events of sessions without a running turn here, and malformed payloads, are ignored', () => {
    const turns = createChatTurns();
    turns.begin('a', 'p');
    for (const payload of [ev('other', 'generating', { delta: 'x' }), null, 'text', {}, { sessionId: 5, stage: 'done' }]) {
      assert.equal(turns.applyEvent(payload), null, JSON.stringify(payload));
    }
    assert.equal(turns.turns('a')[0].text, '');
    assert.deepEqual(turns.turns('other'), []);
  });

  test('one running turn per session; a settled session takes a new turn', () => {
    const turns = createChatTurns();
    assert.ok(turns.begin('a', 'first'));
    assert.equal(turns.begin('a', 'second'), null);
    assert.ok(turns.begin('b', 'elsewhere'));
    turns.resolve('a', { text: 'ok' });
    assert.ok(turns.begin('a', 'second'));
    assert.deepEqual(turns.turns('a').map((t) => [t.prompt, t.running]), [['first', false], ['second', true]]);
    turns.forgetSettled('a');
    assert.deepEqual(turns.turns('a').map((t) => t.prompt), ['second']);
  });
});

describe('errors show on the turn', () => {
  const cases = [
    {
      what: 'an error event, then the rejected call',
      events: [ev('s', 'thinking'), ev('s', 'error', { delta: '[Error]: DeepSeek API Error (deepseek-chat): {"error":1}' })],
      rejection: 'DeepSeek API Error (deepseek-chat): {"error":1}',
      error: 'DeepSeek API Error (deepseek-chat): {"error":1}',
    },
    {
      what: 'a call rejected without an error event',
      events: [ev('s', 'thinking')],
      rejection: 'API request failed: connection refused; is_connect=true; is_timeout=false',
      error: 'API request failed: connection refused; is_connect=true; is_timeout=false',
    },
    {
      what: 'a stream cut off after some pieces keeps them beside the error',
      events: [ev('s', 'generating', { delta: 'partial' })],
      rejection: 'Stream read error: timed out',
      error: 'Stream read error: timed out',
      text: 'partial',
    },
  ];
  for (const c of cases) {
    test(c.what, () => {
      const turns = createChatTurns();
      turns.begin('s', 'p');
      for (const payload of c.events) turns.applyEvent(payload);
      turns.reject('s', c.rejection);
      const [turn] = turns.turns('s');
      assert.equal(turn.stage, 'error');
      assert.equal(turn.error, c.error);
      assert.equal(turn.running, false);
      assert.equal(turn.text, c.text ?? '');
    });
  }

  test('the error event alone already marks the turn', () => {
    const turns = createChatTurns();
    turns.begin('s', 'p');
    turns.applyEvent(ev('s', 'error', { delta: '[Error]: boom' }));
    assert.equal(turns.turns('s')[0].error, 'boom');
    assert.equal(errorLineText('no lead'), 'no lead');
  });
});

describe('the reply without a chat key', () => {
  test('is the assistant turn, marked so that the view can show where the key goes', () => {
    const turns = createChatTurns();
    turns.begin('s', 'hello');
    const text = `${NO_KEY_PREFIX} Please configure your key in ~/.torvane/credentials.json or Settings.\n\nRecorded message: "hello"`;
    turns.resolve('s', { text, thinking: null, model: 'deepseek-reasoner', usage: null });
    assert.deepEqual(shown(turns.turns('s')[0]), {
      running: false, stage: 'done', status: '', thinking: '', text, error: null, noKey: true,
    });
  });

  test('a streamed answer that happens to start with the same words is not the no-key reply', () => {
    const turns = createChatTurns();
    turns.begin('s', 'quote it');
    turns.applyEvent(ev('s', 'generating', { delta: NO_KEY_PREFIX }));
    turns.resolve('s', { text: NO_KEY_PREFIX });
    assert.equal(turns.turns('s')[0].noKey, false);
  });
});

test('message counts read "1 message" and "N messages"', () => {
  assert.deepEqual([0, 1, 2, 11].map(messageCountText), ['0 messages', '1 message', '2 messages', '11 messages']);
  assert.equal(messageCountText(undefined), '0 messages');
});

describe('createChat', () => {
  function fakeShell() {
    let handler = null;
    const calls = [];
    const replies = [];
    return {
      calls,
      emit: (payload) => handler({ event: CHAT_EVENT, id: 1, payload }),
      listen: async (name, fn) => {
        assert.equal(name, CHAT_EVENT);
        handler = fn;
        return 1;
      },
      invoke: (name, args) => {
        calls.push({ name, args });
        const d = deferred();
        replies.push(d);
        return d.promise;
      },
      reply: (i) => replies[i],
    };
  }

  test('sends the turn through send_chat_message and reports each change of its session', async () => {
    const shell = fakeShell();
    const changes = [];
    const settled = [];
    const chat = createChat({ invoke: shell.invoke, listen: shell.listen, onChange: (id) => changes.push(id), onSettled: (id) => settled.push(id) });
    const sending = chat.send('s1', 'What is open?', { model: 'deepseek-chat', thinkingLevel: 'off' });
    await new Promise((r) => setImmediate(r));
    assert.deepEqual(shell.calls, [
      { name: 'send_chat_message', args: { sessionId: 's1', userPrompt: 'What is open?', model: 'deepseek-chat', thinkingLevel: 'off' } },
    ]);
    assert.equal(await chat.send('s1', 'again'), false, 'a second turn waits for the first');
    shell.emit(ev('s1', 'generating', { delta: 'Port 22' }));
    shell.emit(ev('s2', 'generating', { delta: 'not ours' }));
    shell.reply(0).resolve({ text: 'Port 22.', thinking: null, model: 'deepseek-chat', usage: null });
    assert.equal(await sending, true);
    assert.deepEqual(changes, ['s1', 's1', 's1']);
    assert.deepEqual(settled, ['s1']);
    assert.equal(chat.turns.turns('s1')[0].text, 'Port 22.');
  });

  test('a rejected call settles the turn with the error text', async () => {
    const shell = fakeShell();
    const chat = createChat({ invoke: shell.invoke, listen: shell.listen });
    const sending = chat.send('s1', 'x');
    await new Promise((r) => setImmediate(r));
    shell.reply(0).reject('HTTP client error: bad');
    await sending;
    assert.equal(chat.turns.turns('s1')[0].error, 'HTTP client error: bad');
  });

  test('without events the turn still ends with the reply', async () => {
    const log = recordingLog();
    const chat = createChat({
      invoke: async () => ({ text: 'answer', thinking: null }),
      listen: async () => Promise.reject('not allowed'),
      log,
    });
    await chat.send('s1', 'x');
    assert.equal(chat.turns.turns('s1')[0].text, 'answer');
    assert.equal(log.warnings.length, 1);
  });
});
