// External links open in the user's browser through the shell; when the shell cannot (or the
// page runs outside it) the page opens the link itself.
import { errorText } from './error-text.js';

export async function openExternal(url, { invoke, openWindow, log = console }) {
  if (invoke) {
    try {
      await invoke('plugin:shell|open', { path: url });
      return;
    } catch (err) {
      log.warn(`Could not open the link through the desktop app: ${errorText(err)}`);
    }
  }
  openWindow(url, '_blank', 'noopener');
}

export function interceptExternalLinks(root, options) {
  root.addEventListener('click', (event) => {
    // The shell's own script may have taken the click already; a link opens once.
    if (event.defaultPrevented) return;
    const link = event.target instanceof Element ? event.target.closest('a[target="_blank"]') : null;
    if (!link || !link.href) return;
    event.preventDefault();
    openExternal(link.href, options);
  });
}
