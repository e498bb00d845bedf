// The page's own small modal dialogs, in place of the browser's prompt() and confirm(): Escape
// or a click outside cancels, focus stays inside while open and returns where it was, and a
// destructive action is never the default (Cancel has the focus, Enter does not confirm).
import { h } from './dom.js';

let openCount = 0;

function showDialog({ title, build, initialFocus }) {
  return new Promise((resolve) => {
    const before = document.activeElement;
    const titleId = `dialog-title-${++openCount}`;
    let done = false;
    const backdrop = h('div', { class: 'dialog-backdrop' });
    const close = (value) => {
      if (done) return;
      done = true;
      backdrop.remove();
      if (before && typeof before.focus === 'function' && document.contains(before)) before.focus();
      resolve(value);
    };
    const content = build(close);
    const box = h(
      'div',
      { class: 'dialog', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': titleId },
      h('h2', { id: titleId, class: 'dialog-title' }, title),
      content.element,
    );
    backdrop.append(box);
    backdrop.addEventListener('mousedown', (event) => {
      if (event.target === backdrop) close(content.cancelValue);
    });
    box.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        close(content.cancelValue);
        return;
      }
      if (event.key !== 'Tab') return;
      const focusable = [...box.querySelectorAll('input, textarea, button:not(:disabled)')];
      if (!focusable.length) return;
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      if (event.shiftKey && document.activeElement === first) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && document.activeElement === last) {
        event.preventDefault();
        first.focus();
      }
    });
    document.body.append(backdrop);
    (initialFocus(content) ?? box).focus();
  });
}

// Asks for a line of text. Resolves with the trimmed text, or null when cancelled.
export function askText({ title, label, value = '', confirmLabel = 'Save' }) {
  return showDialog({
    title,
    initialFocus: (c) => c.input,
    build(close) {
      const input = h('input', { type: 'text', value, 'aria-label': label, autocomplete: 'off', spellcheck: false });
      const save = h('button', { type: 'submit', class: 'primary' }, confirmLabel);
      const sync = () => {
        save.disabled = input.value.trim() === '';
      };
      input.addEventListener('input', sync);
      sync();
      const element = h(
        'form',
        {
          class: 'dialog-body',
          onsubmit: (event) => {
            event.preventDefault();
            const text = input.value.trim();
            if (text) close(text);
          },
        },
        h('label', {}, label, input),
        h(
          'div',
          { class: 'dialog-actions' },
          h('button', { type: 'button', class: 'secondary', onclick: () => close(null) }, 'Cancel'),
          save,
        ),
      );
      queueMicrotask(() => input.select());
      return { element, input, cancelValue: null };
    },
  });
}

// Asks before a destructive action. Resolves with true only when the user chose the action.
export function confirmDestructive({ title, message, confirmLabel }) {
  return showDialog({
    title,
    initialFocus: (c) => c.cancel,
    build(close) {
      const cancel = h('button', { type: 'button', class: 'secondary', onclick: () => close(false) }, 'Cancel');
      const element = h(
        'div',
        { class: 'dialog-body' },
        h('p', { class: 'dialog-message', dir: 'auto' }, message),
        h(
          'div',
          { class: 'dialog-actions' },
          cancel,
          h('button', { type: 'button', class: 'danger-solid', onclick: () => close(true) }, confirmLabel),
        ),
      );
      return { element, cancel, cancelValue: false };
    },
  });
}
