// Offers an update that the updater found; installing it restarts the app.
import { clear, h } from './dom.js';
import { errorText } from '../error-text.js';
import { dismissUpdate, installUpdate } from '../updates.js';

export function createUpdateBanner({ invoke }) {
  const element = h('div', { class: 'update-banner', hidden: true, role: 'status' });
  let shown = null;

  function show(update) {
    if (shown && shown.version === update.version) return;
    shown = update;
    const note = h('span');
    clear(
      element,
      h('span', {}, `Torvane Workbench ${update.version ?? ''} is available.`),
      h(
        'button',
        {
          onclick: async (event) => {
            event.target.disabled = true;
            note.textContent = ' Downloading…';
            try {
              await installUpdate(invoke, update);
            } catch (err) {
              note.textContent = ` Update failed: ${errorText(err)}`;
              event.target.disabled = false;
            }
          },
        },
        'Install and restart',
      ),
      h(
        'button',
        {
          class: 'secondary',
          onclick: () => {
            element.hidden = true;
            dismissUpdate(invoke, update);
          },
        },
        'Later',
      ),
      note,
    );
    element.hidden = false;
  }

  return { element, show };
}
