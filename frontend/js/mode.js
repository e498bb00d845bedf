// Local or cloud workspace mode, chosen by the user and kept in local storage.
export const WORKSPACE_MODE_KEY = 'torvane:desktop-workspace-mode';

export function readWorkspaceMode(storage) {
  try {
    return storage?.getItem(WORKSPACE_MODE_KEY) === 'cloud' ? 'cloud' : 'local';
  } catch {
    return 'local';
  }
}

export function writeWorkspaceMode(storage, mode) {
  storage.setItem(WORKSPACE_MODE_KEY, mode === 'cloud' ? 'cloud' : 'local');
}
