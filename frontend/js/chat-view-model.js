// The chat turns that this page started, per session, and how the chat-stream-delta events and
// the send_chat_message reply change them. No DOM here: the session view draws what this keeps.
//
// A turn is the user's prompt and the assistant's answer to it. While it runs, the answer grows
// from the events of its session: reasoning pieces ("thinking"), answer pieces ("generating"),
// an "error" line, and "done" with the final text. The call's reply (or its rejection) settles it.

export const CHAT_MODELS = Object.freeze([
  'deepseek-reasoner',
  'auto',
  'deepseek-chat',
  'deepseek-v4',
  'deepseek-v4-flash',
]);
export const DEFAULT_MODEL = CHAT_MODELS[0];
export const THINKING_LEVELS = Object.freeze(['high', 'off']);
export const DEFAULT_THINKING_LEVEL = THINKING_LEVELS[0];

// The beginning of the assistant turn that the program records when no chat key is configured.
export const NO_KEY_PREFIX = 'No DeepSeek API key configured.';
const ERROR_LINE_PREFIX = '[Error]: ';

export function isNoKeyText(text) {
  return typeof text === 'string' && text.startsWith(NO_KEY_PREFIX);
}

// The text of an "error" event without its "[Error]: " lead.
export function errorLineText(delta) {
  const text = typeof delta === 'string' ? delta : '';
  return text.startsWith(ERROR_LINE_PREFIX) ? text.slice(ERROR_LINE_PREFIX.length) : text;
}

export function messageCountText(n) {
  const count = Number.isInteger(n) && n > 0 ? n : 0;
  return count === 1 ? '1 message' : `${count} messages`;
}

function newTurn(prompt, model, thinkingLevel) {
  return {
    prompt,
    model,
    thinkingLevel,
    running: true,
    stage: 'sending',
    status: 'Sending…',
    thinking: '',
    text: '',
    error: null,
    noKey: false,
    events: 0,
  };
}

export function createChatTurns() {
  const bySession = new Map(); // sessionId -> turns, oldest first

  const turnsOf = (sessionId) => bySession.get(sessionId) ?? [];
  const runningTurn = (sessionId) => turnsOf(sessionId).find((t) => t.running) ?? null;

  return {
    turns: (sessionId) => turnsOf(sessionId),
    isRunning: (sessionId) => runningTurn(sessionId) !== null,

    // Starts a turn, unless one of this session is still running; returns it, or null.
    begin(sessionId, prompt, { model = DEFAULT_MODEL, thinkingLevel = DEFAULT_THINKING_LEVEL } = {}) {
      if (typeof sessionId !== 'string' || sessionId === '' || runningTurn(sessionId)) return null;
      const turn = newTurn(prompt, model, thinkingLevel);
      bySession.set(sessionId, [...turnsOf(sessionId), turn]);
      return turn;
    },

    // Applies one chat-stream-delta payload to the running turn of its session. Returns that
    // session's id, or null when the event belongs to no running turn of this page.
    applyEvent(payload) {
      if (!payload || typeof payload !== 'object' || typeof payload.sessionId !== 'string') return null;
      const turn = runningTurn(payload.sessionId);
      if (!turn) return null;
      // After "done" or "error" the turn waits only for the reply.
      if (turn.stage === 'done' || turn.stage === 'error') return null;
      const str = (v) => (typeof v === 'string' ? v : '');
      turn.events += 1;
      if (typeof payload.statusText === 'string') turn.status = payload.statusText;
      switch (payload.stage) {
        case 'thinking':
          turn.stage = 'thinking';
          turn.thinking += str(payload.thinkingDelta);
          break;
        case 'generating':
          turn.stage = 'generating';
          turn.thinking += str(payload.thinkingDelta);
          turn.text += str(payload.delta);
          break;
        case 'error':
          turn.stage = 'error';
          turn.error = errorLineText(payload.delta) || 'The chat turn failed';
          break;
        case 'done':
          turn.stage = 'done';
          if (typeof payload.fullText === 'string') turn.text = payload.fullText;
          break;
        default:
          turn.events -= 1;
          return null;
      }
      return payload.sessionId;
    },

    // The call resolved with a ChatReply: its text and reasoning are what the session keeps.
    resolve(sessionId, reply) {
      const turn = runningTurn(sessionId);
      if (!turn) return null;
      turn.running = false;
      turn.status = '';
      if (reply && typeof reply.text === 'string') turn.text = reply.text;
      if (reply && typeof reply.thinking === 'string') turn.thinking = reply.thinking;
      turn.noKey = turn.events === 0 && isNoKeyText(turn.text);
      if (turn.stage !== 'error') turn.stage = 'done';
      return turn;
    },

    // The call was rejected: the error text shows on the turn. An "error" event usually said it
    // already; the rejection's text is the command's own and replaces it.
    reject(sessionId, errorText) {
      const turn = runningTurn(sessionId);
      if (!turn) return null;
      turn.running = false;
      turn.status = '';
      turn.stage = 'error';
      turn.error = errorText || turn.error || 'The chat turn failed';
      return turn;
    },

    // Drops the settled turns of a session, once the store's copy of the session has been read
    // again; a running turn stays.
    forgetSettled(sessionId) {
      const running = turnsOf(sessionId).filter((t) => t.running);
      if (running.length) bySession.set(sessionId, running);
      else bySession.delete(sessionId);
    },
  };
}
