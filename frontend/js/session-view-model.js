// Turns a read_session_messages reply into what the session screen shows, and pages the
// messages on the page's side.

export const DEFAULT_PAGE_SIZE = 50;
export const MIN_PAGE_SIZE = 1;
export const MAX_PAGE_SIZE = 100;

export function clampPageSize(size) {
  const n = Number(size);
  if (!Number.isFinite(n)) return DEFAULT_PAGE_SIZE;
  return Math.min(MAX_PAGE_SIZE, Math.max(MIN_PAGE_SIZE, Math.trunc(n)));
}

/**
 * Page 0 holds the newest messages; higher pages go back in time. Items keep their
 * chronological order within a page.
 */
export function pageMessages(messages, page = 0, pageSize = DEFAULT_PAGE_SIZE) {
  const list = Array.isArray(messages) ? messages : [];
  const size = clampPageSize(pageSize);
  const pageCount = Math.max(1, Math.ceil(list.length / size));
  const index = Math.min(pageCount - 1, Math.max(0, Math.trunc(Number(page) || 0)));
  const end = list.length - index * size;
  const start = Math.max(0, end - size);
  return {
    items: list.slice(start, end),
    page: index,
    pageCount,
    pageSize: size,
    total: list.length,
    hasOlder: index < pageCount - 1,
    hasNewer: index > 0,
  };
}

function textOf(message) {
  if (typeof message.text === 'string') return message.text;
  const { content } = message;
  if (typeof content === 'string') return content;
  if (Array.isArray(content)) {
    return content
      .filter((part) => part && part.type === 'text' && typeof part.text === 'string')
      .map((part) => part.text)
      .join('');
  }
  return '';
}

export function normalizeMessage(message) {
  const m = message && typeof message === 'object' ? message : {};
  const role = m.role === 'user' || m.role === 'system' ? m.role : 'assistant';
  return {
    id: typeof m.id === 'string' ? m.id : '',
    role,
    text: textOf(m),
    thinking: typeof m.thinking === 'string' ? m.thinking : '',
    toolCalls: Array.isArray(m.toolCalls) ? m.toolCalls : [],
    parts: m.parts ?? null,
    changedFiles: Array.isArray(m.changedFiles) ? m.changedFiles : [],
    isError: m.isError === true,
    timestamp: typeof m.timestamp === 'string' ? m.timestamp : '',
    toolCallId: typeof m.toolCallId === 'string' ? m.toolCallId : null,
  };
}

export function sessionTitle(header, sessionId) {
  const title = header && typeof header === 'object' ? header.title : undefined;
  if (typeof title === 'string' && title !== '') return title;
  return `Session ${String(sessionId).slice(0, 8)}`;
}

export function normalizeSession(reply, sessionId) {
  const r = reply && typeof reply === 'object' ? reply : {};
  const header = r.header && typeof r.header === 'object' ? r.header : null;
  return {
    id: sessionId,
    title: sessionTitle(header, sessionId),
    timestamp: typeof header?.timestamp === 'string' ? header.timestamp : '',
    cwd: typeof r.cwd === 'string' ? r.cwd : '',
    project: typeof r.project === 'string' ? r.project : '',
    messages: (Array.isArray(r.messages) ? r.messages : []).map(normalizeMessage),
  };
}
