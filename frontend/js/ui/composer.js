// The chat composer under a session's messages: the prompt (Enter sends, Shift+Enter starts a
// new line), the model, the thinking level and Send, which waits while a turn of the session runs.
import { h } from './dom.js';
import { CHAT_MODELS, DEFAULT_MODEL, DEFAULT_THINKING_LEVEL, THINKING_LEVELS } from '../chat-view-model.js';

export function createComposer({ onSend }) {
  const input = h('textarea', {
    class: 'composer-input',
    rows: 3,
    dir: 'auto',
    placeholder: 'Ask about this project…  (Enter sends, Shift+Enter for a new line)',
    'aria-label': 'Message',
  });
  const model = h(
    'select',
    { class: 'composer-model', 'aria-label': 'Model' },
    CHAT_MODELS.map((m) => h('option', { value: m, selected: m === DEFAULT_MODEL }, m)),
  );
  const thinking = h(
    'select',
    { class: 'composer-thinking', 'aria-label': 'Thinking level' },
    THINKING_LEVELS.map((t) => h('option', { value: t, selected: t === DEFAULT_THINKING_LEVEL }, `thinking: ${t}`)),
  );
  const send = h('button', { type: 'submit', class: 'primary composer-send' }, 'Send');
  let running = false;

  function sync() {
    send.disabled = running || input.value.trim() === '';
    send.textContent = running ? 'Running…' : 'Send';
  }

  function submit() {
    const prompt = input.value;
    if (running || prompt.trim() === '') return;
    input.value = '';
    sync();
    onSend(prompt, { model: model.value, thinkingLevel: thinking.value });
  }

  input.addEventListener('input', sync);
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.isComposing) {
      event.preventDefault();
      submit();
    }
  });

  const element = h(
    'form',
    {
      class: 'composer',
      onsubmit: (event) => {
        event.preventDefault();
        submit();
      },
    },
    input,
    h('div', { class: 'composer-bar' }, model, thinking, h('span', { class: 'spacer' }), send),
  );
  sync();

  return {
    element,
    setRunning(value) {
      running = value;
      sync();
    },
    focus: () => input.focus(),
  };
}
