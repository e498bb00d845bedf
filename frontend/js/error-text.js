// Native commands reject with a plain string; fetch and our own code throw Error objects.
// Screens and console lines want one text either way.
export function errorText(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  try {
    return JSON.stringify(err);
  } catch {
    return String(err);
  }
}
