// Memory of a running program with every process it started (WebKit's web and network processes, helpers), read
// from /proc: proportional set size (PSS), so pages shared between the processes are counted once in the sum.
import fs from 'node:fs/promises';
import path from 'node:path';

async function readOrNull(file) {
  return fs.readFile(file, 'utf8').catch(() => null);
}

// { pid → parent pid } of every process visible now.
async function parentTable() {
  const parents = new Map();
  for (const name of await fs.readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = await readOrNull(`/proc/${name}/stat`);
    if (!stat) continue;
    // The command name is in parentheses and may itself hold spaces or ')': read after the last ')'.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parents.set(Number(name), Number(fields[1]));
  }
  return parents;
}

// The process that runs `exe`: `pid` itself, or its child running exe (the driver starts programs under
// dbus-run-session, whose own process and session bus are not the program's).
export async function findProgram(pid, exe) {
  const wanted = await fs.realpath(exe);
  const parents = await parentTable();
  const candidates = [pid, ...[...parents].filter(([, parent]) => parent === pid).map(([child]) => child)];
  for (const candidate of candidates) {
    const running = await fs.readlink(`/proc/${candidate}/exe`).catch(() => null);
    if (running === wanted) return candidate;
  }
  throw new Error(`no process runs ${exe} under pid ${pid}`);
}

// The program and all its descendants: [{ pid, name, pssKiB }].
export async function processTreeMemory(root) {
  const parents = await parentTable();
  const tree = [root];
  for (let i = 0; i < tree.length; ++i) {
    for (const [child, parent] of parents) if (parent === tree[i]) tree.push(child);
  }
  const processes = [];
  for (const pid of tree) {
    const rollup = await readOrNull(`/proc/${pid}/smaps_rollup`);
    const pss = rollup && /^Pss:\s+(\d+) kB$/m.exec(rollup);
    if (!pss) continue; // ended meanwhile, or a zombie without memory
    const exe = await fs.readlink(`/proc/${pid}/exe`).catch(() => '?');
    processes.push({ pid, name: path.basename(exe), pssKiB: Number(pss[1]) });
  }
  return processes;
}
