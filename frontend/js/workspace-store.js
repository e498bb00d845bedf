// Projects and sessions of the local workspace. In the desktop shell each operation goes to the
// native command first and, when that fails, to the daemon; outside the shell only the daemon
// is asked. When both fail, the native command's error is the one the user sees (the daemon is
// a separate program that is often simply not there), with the daemon's error after it. The
// folder chooser and "show in folder" have no daemon counterpart: their errors go back to the
// caller.
import { STORE_METHODS as M } from './daemon-methods.js';
import { errorText } from './error-text.js';

export function createWorkspaceStore({ invoke, inShell, daemon, log = console }) {
  async function nativeFirst(command, args, method, params = args) {
    if (!inShell) return daemon.rpc(method, params);
    let nativeError;
    try {
      return await invoke(command, args);
    } catch (err) {
      nativeError = errorText(err);
      log.warn(`${command} failed, asking the daemon instead: ${nativeError}`);
    }
    try {
      return await daemon.rpc(method, params);
    } catch (err) {
      throw new Error(`${nativeError} (the daemon could not do it either: ${errorText(err)})`);
    }
  }

  function nativeOnly(command, args) {
    if (!inShell) return Promise.reject(new Error(`${command} needs the desktop app`));
    return invoke(command, args);
  }

  return {
    listProjects: () => nativeFirst('list_all_projects', {}, M.listProjects),
    createProject: ({ name, path }) =>
      nativeFirst('create_new_project', { name, path: path ?? '' }, M.createProject),
    removeProject: (name) => nativeFirst('remove_project', { name }, M.removeProject),
    pinProject: (name, pinned) => nativeFirst('pin_project', { name, pinned }, M.pinProject),

    listSessions: () => nativeFirst('list_shared_sessions', {}, M.listSessions),
    readSessionMessages: (sessionId) =>
      nativeFirst('read_session_messages', { sessionId }, M.readSessionMessages),
    createSession: ({ title, cwd, engine, projectId, project, agentId, agentVersion }) =>
      nativeFirst(
        'create_shared_session',
        { title, cwd, engine, projectId, project, agentId, agentVersion },
        M.createSession,
      ),
    // The command reads newTitle; the daemon's method reads title.
    renameSession: (sessionId, title) =>
      nativeFirst('rename_session', { sessionId, newTitle: title, title }, M.renameSession),
    pinSession: (sessionId, pinned) => nativeFirst('pin_session', { sessionId, pinned }, M.pinSession),
    deleteSession: (sessionId) => nativeFirst('remove_session', { sessionId }, M.deleteSession),

    // Resolves with the chosen folder, or null when the user cancelled.
    selectProjectFolder: () => nativeOnly('select_project_folder', {}),
    revealInFinder: (path) => nativeOnly('reveal_in_finder', { path }),
    storageInfo: () => nativeOnly('get_storage_info', {}),
  };
}
