// Starts tests/fixtures/fake-chat-service.mjs on a fixed port for one GUI test or benchmark and talks to its control
// addresses. The port is the one compiled into torvane-workbench-chat-fixture.
import { spawn } from 'node:child_process';

export async function startFakeChatService(script, port, { timeoutMs = 10000 } = {}) {
  const child = spawn(process.execPath, [script], {
    env: { ...process.env, FAKE_CHAT_SERVICE_PORT: String(port) },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const listening = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`fake chat service: no start within ${timeoutMs} ms\n${output}`)),
      timeoutMs);
    const watch = (chunk) => {
      output += chunk;
      if (output.includes(`listening on ${port}\n`)) {
        clearTimeout(timer);
        resolve();
      }
    };
    child.stdout.on('data', watch);
    child.stderr.on('data', watch);
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`fake chat service ended with ${code} (is port ${port} taken?)\n${output}`));
    });
  });
  await listening;
  const base = `http://127.0.0.1:${port}`;
  return {
    async setScripts(scripts) {
      const response = await fetch(`${base}/__scripts`, { method: 'POST', body: JSON.stringify(scripts) });
      if (!response.ok) throw new Error(`fake chat service: scripts refused with ${response.status}`);
    },
    async requests() {
      return (await fetch(`${base}/__requests`)).json();
    },
    stop() {
      child.kill();
    },
  };
}

// One server-sent-event line of a chat-completions stream carrying the given delta members.
export const deltaLine = (delta) => `data: ${JSON.stringify({ choices: [{ index: 0, delta }] })}\n\n`;

// The environment the program needs to reach the fake service: a (dummy) key and no proxy for loopback.
export const chatEnv = {
  DEEPSEEK_API_KEY: 'gui-test-dummy-key',
  NO_PROXY: '127.0.0.1,localhost',
  no_proxy: '127.0.0.1,localhost',
};
