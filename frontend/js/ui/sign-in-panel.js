// Cloud sign-in: single sign-on in the desktop app's sign-in window, then the refresh token is
// kept by the app so that the sign-in survives a restart. No token is ever shown.
import { clear, errorLine, h } from './dom.js';
import { errorText } from '../error-text.js';
import { SIGN_IN_CANCELLED, gatewayLoginUrl } from '../desktop-account.js';

export function createSignInPanel({ account, inShell, gatewayBase }) {
  const body = h('div', { class: 'stack' });
  const element = h('section', { class: 'panel sign-in' }, h('h2', {}, 'Cloud account'), body);
  const gatewayInput = gatewayBase
    ? null
    : h('input', { type: 'url', placeholder: 'https://gateway.example.com', 'aria-label': 'Cloud gateway address' });
  let signedIn = false;
  let signedOut = false;
  let busy = false;

  function render(notice = null) {
    if (!inShell) {
      clear(body, h('p', {}, 'Signing in to the cloud needs the Torvane Workbench desktop app.'));
      return;
    }
    if (signedIn) {
      clear(
        body,
        h('p', { class: 'ok' }, 'You are signed in to the cloud.'),
        h('button', { class: 'secondary', onclick: signOut }, 'Sign out'),
        notice,
      );
      return;
    }
    clear(
      body,
      h('p', {}, 'Sign in with your organisation account. A sign-in window opens; finish there.'),
      gatewayBase ? h('p', { class: 'item-sub' }, `Gateway: ${gatewayBase}`) : h('label', {}, 'Gateway', gatewayInput),
      h('button', { onclick: signIn, disabled: busy }, busy ? 'Waiting for the sign-in window…' : 'Sign in'),
      notice,
    );
  }

  async function signIn() {
    let url;
    try {
      url = gatewayLoginUrl(gatewayBase || gatewayInput.value, { afterSignOut: signedOut });
    } catch (err) {
      render(errorLine(errorText(err)));
      return;
    }
    busy = true;
    render();
    try {
      const tokens = await account.signIn(url);
      busy = false;
      if (tokens === null) {
        render(h('p', { class: 'note', role: 'status' }, SIGN_IN_CANCELLED));
        return;
      }
      signedIn = true;
      render();
    } catch (err) {
      busy = false;
      render(errorLine(errorText(err)));
    }
  }

  async function signOut() {
    await account.signOut();
    signedIn = false;
    signedOut = true;
    render();
  }

  async function restore() {
    if (inShell) signedIn = (await account.loadCloudSession()) !== null;
    render();
  }

  render();
  return { element, restore };
}
