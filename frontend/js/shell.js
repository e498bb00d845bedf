// What the page knows about its host: the desktop shell's internals object (present only when
// the page runs inside the desktop app) and the optional runtime configuration object.

export function shellInternals(scope = globalThis) {
  const internals = scope.__TORVANE_INTERNALS__;
  return internals && typeof internals.invoke === 'function' ? internals : null;
}

export function isInDesktopShell(scope = globalThis) {
  return shellInternals(scope) !== null;
}

// Bound invoke of the shell, or null outside it.
export function shellInvoke(scope = globalThis) {
  const internals = shellInternals(scope);
  return internals ? (name, args) => internals.invoke(name, args) : null;
}

// Makes shell channels (a stream of native messages to one function), or null outside it.
export function shellChannels(scope = globalThis) {
  const internals = shellInternals(scope);
  return internals && typeof internals.Channel === 'function'
    ? (onmessage) => new internals.Channel(onmessage)
    : null;
}

export function runtimeConfig(scope = globalThis) {
  const config = scope.__TORVANE_RUNTIME_CONFIG__;
  return config && typeof config === 'object' ? config : {};
}
