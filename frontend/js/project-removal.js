// What removing a project takes with it, said before it happens. The native remove_project
// deletes for good the sessions whose project is the project's name (trimmed): the project a
// session has in the list, the last part of its working folder. So the sessions of "Demo App" on
// the folder demo-app are deleted with the entry "demo-app" that they add to the list, and not
// with "Demo App" itself, under which the list also shows them (by their folder). The page counts
// the sessions it has listed the way the command matches them.

export function sessionsDeletedWith(name, sessions) {
  const key = String(name).trim();
  return sessions.filter((session) => session?.project === key).length;
}

// The confirmation's text; `sessions` is the listed sessions, or null while the page has none.
export function removeProjectMessage(name, sessions) {
  const count = Array.isArray(sessions) ? sessionsDeletedWith(name, sessions) : null;
  let deleted;
  if (count === null) deleted = 'Its sessions will be deleted for good.';
  else if (count === 0) deleted = 'It has no sessions to delete.';
  else deleted = `Its ${count} ${count === 1 ? 'session' : 'sessions'} will be deleted for good.`;
  return `Remove "${name}"? ${deleted} The folder itself stays on disk.`;
}
