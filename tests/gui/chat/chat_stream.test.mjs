// A chat turn in the real program against the fake chat-completions service: the page's listener sees the pieces as
// they stream, in order, the command answers the reply, and the session file keeps both turns.
//   node chat_stream.test.mjs FIXTURE_EXE PORT FAKE_SERVICE_SCRIPT
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch, PageError } from '../driver/inspector.mjs';
import { chatEnv, deltaLine, startFakeChatService } from './fake_service.mjs';

const [exe, port, serviceScript] = process.argv.slice(2);
let service;
let app;

before(async () => {
  service = await startFakeChatService(serviceScript, Number(port));
  app = await launch({ exe, env: chatEnv });
  // The page's own listener, the way the chat view subscribes.
  await app.evaluate(`(async () => {
    window.__chatEvents = [];
    await __TORVANE_INTERNALS__.event.listen('chat-stream-delta', (e) => window.__chatEvents.push(e.payload));
    return true;
  })()`);
});

after(async () => {
  await app?.dispose();
  service?.stop();
});

const invoke = (name, args) =>
  app.evaluate(`__TORVANE_INTERNALS__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args ?? {})})`);

// The events the page received for one session, with each payload's member names in the order the page got them.
const pageEvents = (sessionId) => app.evaluate(`window.__chatEvents
  .filter((p) => p.sessionId === ${JSON.stringify(sessionId)})
  .map((p) => ({ payload: p, keys: Object.keys(p) }))`);

async function newSession(title) {
  const created = await invoke('create_shared_session', { title, cwd: app.home, engine: null });
  return created.id;
}

const reasoning = ['Looking at the ', 'question… ', '端口 scan first.'];
// Non-ASCII, a line separator and an emoji travel to the page unchanged; the final text loses the emoji only.
const answer = ['Run ', '`nmap -sV`', ' against the host\u2028then check 服务.', ' Done ✅'];

test('the page sees every piece in order and the session keeps both turns', async () => {
  const sessionId = await newSession('Streamed turn');
  const lines = [
    ...reasoning.map((piece) => deltaLine({ reasoning_content: piece, content: null })),
    ...answer.map((piece) => deltaLine({ content: piece })),
  ];
  // Chunks as the service writes them: a pause between most lines, one line cut in two, two lines in one write.
  const cut = Math.floor(lines[3].length / 2);
  const chunks = [
    { text: ': keep-alive\n\n' },
    { text: lines[0], delayMs: 30 },
    { text: lines[1] + lines[2], delayMs: 30 },
    { text: lines[3].slice(0, cut), delayMs: 30 },
    { text: lines[3].slice(cut), delayMs: 30 },
    { text: lines[4], delayMs: 30 },
    { text: lines[5], delayMs: 30 },
    { text: lines[6] + deltaLine({ content: '', finish_reason: 'stop' }) + 'data: [DONE]\n\n', delayMs: 30 },
  ];
  await service.setScripts([{ match: 'Streamed turn prompt', chunks }]);

  const reply = await invoke('send_chat_message', { sessionId, userPrompt: 'Streamed turn prompt' });
  const text = 'Run `nmap -sV` against the host\u2028then check 服务. Done';
  assert.deepEqual(reply, { text, thinking: reasoning.join(''), model: 'deepseek-reasoner', usage: null });
  assert.deepEqual(Object.keys(reply), ['text', 'thinking', 'model', 'usage']);

  await app.waitFor(`window.__chatEvents.some((p) => p.sessionId === ${JSON.stringify(sessionId)}
    && p.stage === 'done')`, { timeoutMs: 10000 });
  const events = await pageEvents(sessionId);
  const expected = [
    { delta: '', sessionId, stage: 'thinking', statusText: 'Thinking & analyzing context...', thinkingDelta: '' },
    ...reasoning.map((piece) => (
      { delta: '', sessionId, stage: 'thinking', statusText: 'Thinking...', thinkingDelta: piece })),
    ...answer.map((piece) => (
      { delta: piece, sessionId, stage: 'generating', statusText: 'Generating response...', thinkingDelta: '' })),
    { delta: '', fullText: text, sessionId, stage: 'done', statusText: 'Completed', thinkingDelta: '' },
  ];
  assert.deepEqual(events.map((e) => e.payload), expected);
  for (const { keys } of events) assert.deepEqual(keys, [...keys].sort());

  // What the program sent: the fixed path, the key as a bearer token, the prompt as the last message.
  const [request] = (await service.requests()).filter((r) => r.body.includes('Streamed turn prompt'));
  assert.equal(request.method, 'POST');
  assert.equal(request.url, '/chat/completions');
  assert.equal(request.headers.authorization, `Bearer ${chatEnv.DEEPSEEK_API_KEY}`);
  const body = JSON.parse(request.body);
  assert.equal(body.stream, true);
  assert.equal(body.model, 'deepseek-reasoner');
  assert.deepEqual(body.messages.at(-1), { role: 'user', content: 'Streamed turn prompt' });

  const read = await invoke('read_session_messages', { sessionId });
  assert.deepEqual(read.messages.map((m) => m.role), ['user', 'assistant']);
  assert.deepEqual(JSON.stringify(read.messages[0]).includes('Streamed turn prompt'), true);
  assert.equal(read.messages[1].text ?? read.messages[1].content, text);
  assert.equal(read.messages[1].thinking, reasoning.join(''));
});

test('a burst of pieces written back to back reaches the page whole and in order, beside command answers', async () => {
  const sessionId = await newSession('Burst turn');
  // Texts that a script literal must carry exactly: quotes, backslashes, a closing script tag, separators.
  const kinds = ['"quoted"', 'back\\slash \\u0041', '</script>', 'line\u2028break\u2029', '端口 ✅', ''];
  const pieces = Array.from({ length: 400 }, (_, i) => `${i}:${kinds[i % kinds.length]};`);
  await service.setScripts([{ match: 'Burst turn prompt', chunks: [
    ...pieces.map((piece) => ({ text: deltaLine({ content: piece }) })),
    { text: 'data: [DONE]\n\n' },
  ] }]);
  // Calls answered while the pieces stream go to the page in the same deliveries as the events.
  const answers = await app.evaluate(`(async () => {
    const turn = __TORVANE_INTERNALS__.invoke('send_chat_message',
      { sessionId: ${JSON.stringify(sessionId)}, userPrompt: 'Burst turn prompt' });
    const versions = [];
    for (let i = 0; i < 20; i++) versions.push(__TORVANE_INTERNALS__.invoke('plugin:app|version'));
    return [await Promise.all(versions), (await turn).model];
  })()`, { timeoutMs: 30000 });
  assert.deepEqual(answers, [Array(20).fill('0.1.5'), 'deepseek-reasoner']);
  await app.waitFor(`window.__chatEvents.some((p) => p.sessionId === ${JSON.stringify(sessionId)}
    && p.stage === 'done')`, { timeoutMs: 10000 });
  const deltas = (await pageEvents(sessionId)).map((e) => e.payload).filter((p) => p.stage === 'generating');
  assert.deepEqual(deltas.map((p) => p.delta), pieces);
});

test('an error status reaches the page as one error event and fails the command', async () => {
  const sessionId = await newSession('Refused turn');
  const body = '{"error":{"message":"Authentication Fails","type":"authentication_error"}}';
  await service.setScripts([{ match: 'Refused turn prompt', status: 401, body }]);

  let failure;
  try {
    await invoke('send_chat_message', { sessionId, userPrompt: 'Refused turn prompt', model: 'deepseek-chat' });
  } catch (e) {
    failure = e;
  }
  assert.ok(failure instanceof PageError, String(failure));
  const errorText = `DeepSeek API Error (deepseek-chat): ${body}`;
  assert.equal(failure.value, errorText);

  await app.waitFor(`window.__chatEvents.some((p) => p.sessionId === ${JSON.stringify(sessionId)}
    && p.stage === 'error')`, { timeoutMs: 10000 });
  const events = (await pageEvents(sessionId)).map((e) => e.payload);
  assert.deepEqual(events.map((p) => p.stage), ['thinking', 'error']);
  assert.deepEqual(events[1],
    { delta: `[Error]: ${errorText}`, sessionId, stage: 'error', statusText: 'Error occurred', thinkingDelta: '' });

  const read = await invoke('read_session_messages', { sessionId });
  assert.deepEqual(read.messages.map((m) => m.role), ['user', 'assistant']);
  assert.equal(read.messages[1].text ?? read.messages[1].content, errorText);
});

test('closing the window ends the program with status 0', async () => {
  const exit = await app.close();
  assert.deepEqual(exit, { code: 0, signal: null });
});
