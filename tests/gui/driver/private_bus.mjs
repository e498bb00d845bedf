// A private D-Bus session bus for one test: its own dbus-daemon with no service folders, so nothing on it is
// started on demand and nothing reaches the machine's own bus.
//
//   const bus = await startPrivateBus();
//   launch({ exe, dbus: false, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
//   await bus.stop();
import { spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

export async function startPrivateBus({ timeoutMs = 10000 } = {}) {
  const dir = await fs.mkdtemp(path.join(os.tmpdir(), 'torvane-bus-'));
  const config = path.join(dir, 'bus.conf');
  await fs.writeFile(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${dir}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  const daemon = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => daemon.on('exit', resolve));
  const address = await new Promise((resolve, reject) => {
    let out = '';
    let errors = '';
    const timer = setTimeout(() => reject(new Error(`dbus-daemon did not start: ${errors}`)), timeoutMs);
    daemon.stderr.on('data', (chunk) => { errors += chunk; });
    daemon.on('error', (error) => { clearTimeout(timer); reject(error); });
    daemon.on('exit', (code) => { clearTimeout(timer); reject(new Error(`dbus-daemon exited with ${code}: ${errors}`)); });
    daemon.stdout.on('data', (chunk) => {
      out += chunk;
      if (!out.includes('\n')) return;
      clearTimeout(timer);
      daemon.removeAllListeners('exit');
      resolve(out.split('\n')[0].trim());
    });
  });
  return {
    address,
    stop: async () => {
      if (daemon.exitCode === null && daemon.signalCode === null) daemon.kill('SIGTERM');
      await exited;
      await fs.rm(dir, { recursive: true, force: true });
    },
  };
}
