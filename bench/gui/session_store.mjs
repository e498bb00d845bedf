// A store of sessions as the program writes them, for the store benchmarks: per session a session file (header and
// MESSAGES message lines) in one of FOLDERS working-folder folders under sessions/, and an index file beside them.
//
//   node session_store.mjs DIR SESSIONS [MESSAGES]   (also used as a module: makeStore)
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const FOLDERS = 20;
const words = 'the quick brown fox jumps over the lazy dog while the build runs and tests pass ';

function textOf(bytes, seed) {
  let out = '';
  for (let i = seed % words.length; out.length < bytes; ++i) out += words[i % words.length];
  return out;
}

function stampOf(i) {
  const two = (n) => String(n).padStart(2, '0');
  return `2026-${two(1 + (i % 12))}-${two(1 + (i % 28))}T${two(i % 24)}:${two(i % 60)}:${two(Math.floor(i / 60) % 60)}` +
    `.${String(i % 1000).padStart(3, '0')}Z`;
}

// Writes the store under root (its storage root); returns the ids and the paths of the session files.
export function makeStore(root, sessions, messages = 20) {
  const dir = path.join(root, 'sessions');
  fs.mkdirSync(dir, { recursive: true });
  // The message lines repeat with a few sizes; only the ids and stamps differ between sessions.
  const bodies = [];
  for (let k = 0; k < messages; ++k) {
    const user = k % 2 === 0;
    const parts = [];
    if (!user) parts.push({ thinking: textOf(200, k), type: 'thinking' });
    parts.push({ text: textOf(120 + ((k * 137) % 900), k), type: 'text' });
    bodies.push({ content: parts, role: user ? 'user' : 'assistant' });
  }
  const ids = [];
  const files = [];
  for (let i = 0; i < sessions; ++i) {
    const id = crypto.randomUUID();
    const stamp = stampOf(i);
    const cwd = `/work/projects/project-${i % FOLDERS}`;
    const folder = path.join(dir, `--work-projects-project-${i % FOLDERS}--`);
    if (i < FOLDERS) fs.mkdirSync(folder, { recursive: true });
    const file = path.join(folder, `${stamp.replaceAll(':', '-')}_${id}.jsonl`);
    let body = `${JSON.stringify({ cwd, id, timestamp: stamp, type: 'session', version: 3 })}\n`;
    for (const message of bodies) {
      body += `${JSON.stringify({ id: crypto.randomBytes(4).toString('hex'), message, timestamp: stamp,
        type: 'message' })}\n`;
    }
    fs.writeFileSync(file, body);
    const index = { createdAt: stamp, cwd, engine: 'pi', filePath: file, id, messageCount: 0,
      project: `project-${i % FOLDERS}`, title: `Session ${i}`, updatedAt: stamp };
    fs.writeFileSync(path.join(dir, `${id}.json`), JSON.stringify(index, null, 2));
    ids.push(id);
    files.push(file);
  }
  return { root, ids, files };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [dir, sessions, messages] = process.argv.slice(2);
  makeStore(dir, Number(sessions), messages ? Number(messages) : 20);
}
