// Offers an update that the updater found: its version and notes, a progress bar while it
// downloads, and a restart once it is installed.
import { clear, h } from './dom.js';
import { errorText } from '../error-text.js';
import { dismissUpdate, downloadAndInstall, downloadProgress, restartApp } from '../updates.js';

// makeChannel(onmessage) gives a shell channel for the download's events, or null.
export function createUpdateBanner({ invoke, makeChannel = () => null }) {
  const element = h('div', { class: 'update-banner', hidden: true, role: 'status' });
  let shown = null;

  function offerRestart(note) {
    note.textContent = ' Installed.';
    element.append(
      h(
        'button',
        {
          class: 'update-restart',
          onclick: async (event) => {
            event.target.disabled = true;
            try {
              await restartApp(invoke);
            } catch (err) {
              note.textContent = ` Restart failed: ${errorText(err)}`;
              event.target.disabled = false;
            }
          },
        },
        'Restart now',
      ),
    );
  }

  function show(update) {
    if (shown && shown.version === update.version) return;
    shown = update;
    const note = h('span', { class: 'update-note' });
    const bar = h('progress', { class: 'update-progress', hidden: true, max: 1, value: 0 });
    const notes = typeof update.body === 'string' && update.body.trim() ? update.body.trim() : null;
    const later = h(
      'button',
      {
        class: 'secondary',
        onclick: () => {
          element.hidden = true;
          dismissUpdate(invoke, update);
        },
      },
      'Later',
    );
    const install = h(
      'button',
      {
        class: 'update-install',
        onclick: async () => {
          install.disabled = true;
          later.disabled = true;
          note.textContent = ' Downloading…';
          bar.hidden = false;
          bar.removeAttribute('value'); // indeterminate until the length is known
          const channel = makeChannel(
            downloadProgress(({ received, total }) => {
              if (!total) return;
              bar.max = total;
              bar.value = Math.min(received, total);
            }),
          );
          try {
            await downloadAndInstall(invoke, update, channel);
            bar.hidden = true;
            install.remove();
            later.remove();
            offerRestart(note);
          } catch (err) {
            bar.hidden = true;
            note.textContent = ` Update failed: ${errorText(err)}`;
            install.disabled = false;
            later.disabled = false;
          } finally {
            channel?.close?.();
          }
        },
      },
      'Install update',
    );
    clear(
      element,
      h('span', { class: 'update-title' }, `Torvane Workbench ${update.version ?? ''} is available.`),
      notes ? h('span', { class: 'update-notes' }, notes) : null,
      install,
      later,
      bar,
      note,
    );
    element.hidden = false;
  }

  return { element, show };
}
