// Message text as markdown: parsed by marked, then cleaned by DOMPurify, both the Debian
// packages that the build copies into the page (no network). What a model writes is never
// trusted: scripts, styles, frames, forms and images go, links keep only http, https and
// mailto addresses and open outside the app (see external-links.js).
import { marked } from '../vendor/marked.esm.js';
import DOMPurify from '../vendor/purify.es.js';

const escapeHtml = (text) =>
  String(text ?? '').replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

marked.setOptions({ gfm: true, breaks: false, headerIds: false, mangle: false, silent: true });
marked.use({
  renderer: {
    // An image would be fetched from wherever the model pointed; it becomes a link instead.
    image(href, title, text) {
      return `<a href="${escapeHtml(href)}">${text || escapeHtml(href)}</a>`;
    },
  },
});

const PURIFY = {
  USE_PROFILES: { html: true },
  FORBID_TAGS: ['img', 'style', 'form', 'input', 'button', 'textarea', 'select', 'iframe', 'video', 'audio', 'svg', 'math'],
  FORBID_ATTR: ['style', 'id', 'class'],
  ALLOWED_URI_REGEXP: /^(?:https?:|mailto:)/i,
};

DOMPurify.addHook('afterSanitizeAttributes', (node) => {
  if (node.tagName === 'A' && node.hasAttribute('href')) {
    node.setAttribute('target', '_blank');
    node.setAttribute('rel', 'noopener noreferrer');
    node.setAttribute('title', node.getAttribute('href'));
  }
});

// A fragment with the rendered, sanitized markdown of the text.
export function renderMarkdown(text) {
  const html = marked.parse(String(text ?? ''));
  return DOMPurify.sanitize(html, { ...PURIFY, RETURN_DOM_FRAGMENT: true });
}
