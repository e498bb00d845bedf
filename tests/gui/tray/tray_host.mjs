// Starts tray_host.py (a panel that owns org.kde.StatusNotifierWatcher) on a bus and sends it commands.
//
//   const host = await startTrayHost(bus.address);
//   const item = await host.request({ op: 'wait_item', timeout: 20 });
//   await host.stop();
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const script = path.join(path.dirname(fileURLToPath(import.meta.url)), 'tray_host.py');

export async function startTrayHost(busAddress, { python = '/usr/bin/python3' } = {}) {
  const child = spawn(python, [script], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const waiting = [];
  let buffer = '';
  child.stdout.on('data', (chunk) => {
    buffer += chunk;
    for (let end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
      const line = buffer.slice(0, end);
      buffer = buffer.slice(end + 1);
      waiting.shift()?.resolve(JSON.parse(line));
    }
  });
  exited.then((code) => {
    for (const w of waiting.splice(0)) w.reject(new Error(`the tray host ended (${code}): ${errors}`));
  });
  const next = () => new Promise((resolve, reject) => waiting.push({ resolve, reject }));
  const ready = await next();
  if (!ready.ready) throw new Error(`the tray host did not start: ${JSON.stringify(ready)} ${errors}`);
  return {
    // The command's value; a host-side error rejects with its text.
    async request(command) {
      const reply = next();
      child.stdin.write(`${JSON.stringify(command)}\n`);
      const { ok, error } = await reply;
      if (error !== undefined) throw new Error(error);
      return ok;
    },
    async stop() {
      child.stdin.end();
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    },
  };
}
