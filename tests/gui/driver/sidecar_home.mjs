// A home folder where the program's lookups find the sidecar fixtures: the runner scripts in ~/.torvane and a
// Browser Web static folder (pass it as TORVANE_WEB_ROOT). Returns { home, web }; the caller removes home.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function makeSidecarHome(fixtures, prefix) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const runners = path.join(home, '.torvane');
  fs.mkdirSync(runners, { recursive: true });
  fs.copyFileSync(path.join(fixtures, 'daemon-runner.mjs'), path.join(runners, 'daemon-runner.mjs'));
  fs.copyFileSync(path.join(fixtures, 'web-server.mjs'), path.join(runners, 'web-server.mjs'));
  const web = path.join(home, 'web');
  fs.mkdirSync(web);
  fs.writeFileSync(path.join(web, 'index.html'), '<!doctype html><title>web</title>');
  return { home, web };
}
