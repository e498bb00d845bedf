// Every daemon JSON-RPC method name the page uses, in one place.

// Daemon counterparts of the store commands, used when the native command fails or when the
// page runs outside the desktop shell.
export const STORE_METHODS = Object.freeze({
  listProjects: 'torvane.project.list',
  createProject: 'torvane.project.create',
  removeProject: 'torvane.project.remove',
  pinProject: 'torvane.project.pin',
  listSessions: 'torvane.session.list',
  readSessionMessages: 'torvane.session.messages',
  createSession: 'torvane.session.create',
  renameSession: 'torvane.session.rename',
  pinSession: 'torvane.session.pin',
  deleteSession: 'torvane.session.delete',
});

// Methods the page sends through the native daemon_rpc relay when it runs in the desktop shell.
export const RELAYED_METHODS = Object.freeze([
  'torvane.artifact.list',
  'torvane.artifact.read',
  'torvane.plan.read',
  'torvane.plan.revise',
  'torvane.plan.answer',
  'torvane.adr.history',
  'torvane.computer.status',
  'torvane.computer.grants.list',
  'torvane.computer.grants.revoke',
  'torvane.computer.open-permissions',
  'torvane.model.list',
  'torvane.credentials.get',
  'torvane.credentials.set',
  'torvane.mcp.list',
  'torvane.mcp.add',
  'torvane.mcp.update',
  'torvane.mcp.remove',
  'torvane.session.get',
  'torvane.session.work-mode.set',
  'torvane.platform.session.attach',
  'torvane.platform.session.clear',
]);

// The two relayed methods that cloud mode uses as well.
export const PLATFORM_SESSION_METHODS = Object.freeze([
  'torvane.platform.session.attach',
  'torvane.platform.session.clear',
]);
