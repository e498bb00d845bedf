// Chat turns through the program's own send_chat_message: the reply streams in as
// chat-stream-delta events, told apart by sessionId, and the call's answer settles the turn.
import { createChatTurns } from './chat-view-model.js';
import { errorText } from './error-text.js';

export const CHAT_EVENT = 'chat-stream-delta';

/**
 * @param {object} deps
 * @param {(name: string, args: object) => Promise<any>} deps.invoke  the shell's invoke
 * @param {(event: string, handler: (e: {payload: any}) => void) => Promise<any>} deps.listen
 * @param {(sessionId: string) => void} [deps.onChange]   a turn of that session changed
 * @param {(sessionId: string) => void} [deps.onSettled]  a turn of that session ended
 */
export function createChat({ invoke, listen, onChange = () => {}, onSettled = () => {}, log = console }) {
  const turns = createChatTurns();
  // Events are listened to before the first turn is sent, so none of its pieces is missed.
  const listening = Promise.resolve()
    .then(() =>
      listen(CHAT_EVENT, (event) => {
        const sessionId = turns.applyEvent(event?.payload);
        if (sessionId) onChange(sessionId);
      }),
    )
    .catch((err) => log.warn(`Cannot follow chat replies as they stream: ${errorText(err)}`));

  // Resolves once the turn has ended; false when a turn of this session is still running.
  async function send(sessionId, prompt, { model, thinkingLevel } = {}) {
    if (!turns.begin(sessionId, prompt, { model, thinkingLevel })) return false;
    onChange(sessionId);
    await listening;
    try {
      const reply = await invoke('send_chat_message', { sessionId, userPrompt: prompt, model, thinkingLevel });
      turns.resolve(sessionId, reply);
    } catch (err) {
      turns.reject(sessionId, errorText(err));
    }
    onChange(sessionId);
    onSettled(sessionId);
    return true;
  }

  return { send, turns };
}
