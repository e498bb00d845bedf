// One message of a session, as the session view draws it: who wrote it, when, the model's
// reasoning folded away, and the text rendered as markdown. The user's own text is shown as
// typed (its line breaks kept, nothing interpreted). Tool output and errors say so.
import { h, formatTime } from './dom.js';
import { renderMarkdown } from '../markdown.js';

const ROLE_LABEL = { user: 'You', assistant: 'Assistant', system: 'System', tool: 'Tool output' };

function messageText(text) {
  const body = h('div', { class: 'message-text markdown', dir: 'auto' });
  body.append(renderMarkdown(text));
  return body;
}

function typedText(text) {
  return h('div', { class: 'message-text typed', dir: 'auto' }, text);
}

export function thinkingBlock(text, { open = false, live = false } = {}) {
  return h(
    'details',
    { class: `thinking${live ? ' live' : ''}`, open },
    h('summary', {}, live ? 'Thinking…' : 'Thinking'),
    h('div', { class: 'thinking-text', dir: 'auto' }, text),
  );
}

function noKeyNote(credentialsFile) {
  return h(
    'p',
    { class: 'note' },
    'Add your DeepSeek API key under "keys" → "deepseek" in ',
    h('code', {}, credentialsFile || 'credentials.json'),
    ', or set DEEPSEEK_API_KEY, then send again.',
  );
}

function frame({ role, label, time, classes = '', children }) {
  return h(
    'article',
    { class: `message role-${role} ${classes}`.trim() },
    h('header', { class: 'message-meta' }, h('span', { class: 'role' }, label), time ? h('time', {}, time) : null),
    children,
  );
}

function textView(message, tool) {
  if (tool) return h('pre', { class: 'tool-output', dir: 'auto' }, message.text);
  return message.role === 'user' ? typedText(message.text) : messageText(message.text);
}

// A message read from the store (see session-view-model.js normalizeMessage).
export function storedMessageView(message, { credentialsFile, isNoKey }) {
  const tool = message.role === 'assistant' && message.toolCallId !== null;
  const role = tool ? 'tool' : message.role;
  const label = message.isError ? `${ROLE_LABEL[role]} · error` : ROLE_LABEL[role];
  return frame({
    role,
    label,
    time: formatTime(message.timestamp),
    classes: message.isError ? 'is-error' : '',
    children: [
      message.thinking ? thinkingBlock(message.thinking) : null,
      message.text ? textView(message, tool) : null,
      message.toolCalls.length
        ? h(
            'details',
            { class: 'tool-calls' },
            h('summary', {}, message.toolCalls.length === 1 ? '1 tool call' : `${message.toolCalls.length} tool calls`),
            h('pre', {}, JSON.stringify(message.toolCalls, null, 2)),
          )
        : null,
      message.role === 'assistant' && isNoKey(message.text) ? noKeyNote(credentialsFile) : null,
    ],
  });
}

// The user's side of a turn started here.
export function promptView(turn) {
  return frame({ role: 'user', label: ROLE_LABEL.user, children: [typedText(turn.prompt)] });
}

// The assistant's side of a turn started here, live while it runs.
export function answerView(turn, { credentialsFile }) {
  const failed = turn.stage === 'error';
  const waiting = turn.running && !turn.text && !turn.thinking;
  return frame({
    role: 'assistant',
    label: failed ? 'Assistant · error' : ROLE_LABEL.assistant,
    classes: `${turn.running ? 'is-live' : ''} ${failed ? 'is-error' : ''}`,
    children: [
      turn.thinking ? thinkingBlock(turn.thinking, { open: turn.running && !turn.text, live: turn.running && !turn.text }) : null,
      turn.text ? messageText(turn.text) : null,
      waiting ? h('p', { class: 'placeholder' }, 'Waiting for the model…') : null,
      turn.running ? h('p', { class: 'turn-status', role: 'status' }, h('span', { class: 'spinner', 'aria-hidden': 'true' }), turn.status) : null,
      failed ? h('p', { class: 'turn-error', role: 'alert', dir: 'auto' }, h('strong', {}, 'Error: '), turn.error) : null,
      turn.noKey ? noKeyNote(credentialsFile) : null,
    ],
  });
}
