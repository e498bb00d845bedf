// Fills the store of a running program with many sessions, quickly. The program itself makes one session per working
// folder through its own commands (create_shared_session, then append_session_message for each message); the rest
// are copies of those files, line for line, with their own ids, times and titles, written next to them. Making
// every session through the commands would take minutes at 10,000 sessions.
//
//   const { oldest, newest } = await fillStore(app, { sessions: 10000, messages: 4 });
//
// "Oldest session" is the earliest of all (listed last) and "Newest session", made last through the command, the
// latest (listed first). The sessions lie in 25 working folders below /work/projects (25 projects).
import crypto from 'node:crypto';
import fs from 'node:fs/promises';
import path from 'node:path';

const FOLDERS = 25;

// The first message is the title: the first user message names a session in the list.
const messageText = (title, m) => (m === 0 ? title : `${m % 2 ? 'Answer' : 'Question'} ${m} of ${title}`);

const invokeIn = (app) => (name, args) =>
  app.evaluate(`__TORVANE_INTERNALS__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)})`);

async function madeByTheProgram(invoke, { title, cwd, messages }) {
  const summary = await invoke('create_shared_session', { title, cwd });
  for (let m = 0; m < messages; m += 1) {
    await invoke('append_session_message', { sessionId: summary.id, role: m % 2 ? 'assistant' : 'user',
      content: messageText(title, m) });
  }
  const lines = (await fs.readFile(summary.filePath, 'utf8')).trimEnd().split('\n').map((line) => JSON.parse(line));
  return { summary, lines };
}

// A copy of a session made by the program: the same lines with another id, time and title.
function copyOf(template, { title, time, indexFolder }) {
  const id = crypto.randomUUID();
  const at = (ms) => new Date(time + ms).toISOString();
  const [header, ...messages] = template.lines;
  const filePath = path.join(path.dirname(template.summary.filePath), `${at(0).replaceAll(':', '-')}_${id}.jsonl`);
  const lines = [
    { ...header, id, timestamp: at(0) },
    ...messages.map((line, k) => ({ ...line, id: crypto.randomBytes(4).toString('hex'), timestamp: at(k + 1),
      message: { ...line.message, content: [{ text: messageText(title, k), type: 'text' }] } })),
  ];
  const summary = { ...template.summary, createdAt: at(0), filePath, id, title, updatedAt: at(0) };
  return [
    fs.writeFile(filePath, `${lines.map((line) => JSON.stringify(line)).join('\n')}\n`),
    fs.writeFile(path.join(indexFolder, `${id}.json`), JSON.stringify(summary, null, 2)),
    id,
  ];
}

export async function fillStore(app, { sessions, messages = 4, storeDir = app.storageDir }) {
  const invoke = invokeIn(app);
  const indexFolder = path.join(storeDir, 'sessions');
  const templates = [];
  for (let f = 0; f < FOLDERS && templates.length < sessions - 1; f += 1) {
    templates.push(await madeByTheProgram(invoke, { title: `Session in project-${f}`, cwd: `/work/projects/project-${f}`, messages }));
  }
  // The copies are older than anything made through the command: one second apart, the oldest first.
  const copies = sessions - 1 - templates.length;
  const start = Date.now() - (copies + 60) * 1000;
  let oldest = templates[0].summary.id;
  for (let i = 0; i < copies; i += 500) {
    const writes = [];
    for (let k = i; k < Math.min(copies, i + 500); k += 1) {
      const [file, index, id] = copyOf(templates[k % templates.length],
        { title: k === 0 ? 'Oldest session' : `Session ${k}`, time: start + k * 1000, indexFolder });
      writes.push(file, index);
      if (k === 0) oldest = id;
    }
    await Promise.all(writes);
  }
  await new Promise((resolve) => setTimeout(resolve, 5));
  const newest = (await madeByTheProgram(invoke, { title: 'Newest session', cwd: '/work/projects/project-0', messages }))
    .summary.id;
  return { oldest, newest };
}
