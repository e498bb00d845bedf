// Cloud sign-in, the stored cloud session, the platform grant and the device identity. All of
// these exist only in the desktop shell; each command's failure is handled the way the screen
// that uses it needs (some become "nothing stored", some only a console warning).
import { errorText } from './error-text.js';

const LOGIN_PATH = '/auth/sso/login';
const LOGIN_QUERY = 'client=desktop&return_to=/auth/sso/desktop-callback';
const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]']);
const PLATFORM_TOKEN = /^[a-z]{4}_[A-Za-z0-9_-]{43}$/;
const HEX64 = /^[0-9a-f]{64}$/;

// The address must name its scheme: "gateway.example.com" would be read as a path, and
// "gateway.example.com:8443" as a scheme of its own.
const HAS_SCHEME = /^[a-z][a-z0-9+.-]*:\/\//i;
export const GATEWAY_ADDRESS_HINT =
  "Enter the gateway's full address, starting with https:// (for example https://gateway.example.com).";
export const SIGN_IN_CANCELLED = 'Sign-in was cancelled.';

export function gatewayLoginUrl(gatewayBase, { afterSignOut = false } = {}) {
  const base = String(gatewayBase ?? '').trim().replace(/\/+$/, '');
  if (!base) throw new Error('Enter the cloud gateway address');
  if (!HAS_SCHEME.test(base)) throw new Error(GATEWAY_ADDRESS_HINT);
  const prompt = afterSignOut ? '&prompt=login' : '';
  return `${base}${LOGIN_PATH}?${LOGIN_QUERY}${prompt}`;
}

// The sign-in's reply: the tokens, or null when the user closed the sign-in window.
export function readSsoTokens(reply) {
  if (reply === null) return null;
  const accessToken = typeof reply?.accessToken === 'string' ? reply.accessToken : '';
  if (!accessToken) throw new Error('Sign-in failed: no access token was returned');
  const tokens = { accessToken };
  if (typeof reply.refreshToken === 'string') tokens.refreshToken = reply.refreshToken;
  if (typeof reply.expiresIn === 'number') tokens.expiresIn = reply.expiresIn;
  return tokens;
}

export function readCloudSession(reply) {
  const text = typeof reply === 'string' ? reply.trim() : '';
  return text || null;
}

export function readDeviceIdentity(reply) {
  const key = (value) => (typeof value === 'string' ? value.trim().toLowerCase() : '');
  const hardwareKey = key(reply?.hardwareKey);
  const installKey = key(reply?.installKey);
  if (!HEX64.test(hardwareKey) || !HEX64.test(installKey)) return null;
  return { hardwareKey, installKey };
}

function isUsableProxyUrl(text) {
  if (typeof text !== 'string' || text.length > 2048) return false;
  let url;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  if (url.username || url.password || url.search || url.hash) return false;
  if (url.protocol === 'https:') return true;
  return url.protocol === 'http:' && LOOPBACK_HOSTS.has(url.hostname);
}

export function isUsablePlatformGrant(grant, now = Date.now()) {
  if (!grant || typeof grant !== 'object') return false;
  if (typeof grant.userId !== 'string' || grant.userId === '') return false;
  if (typeof grant.token !== 'string' || !PLATFORM_TOKEN.test(grant.token)) return false;
  if (!isUsableProxyUrl(grant.proxyBaseUrl)) return false;
  const models = Array.isArray(grant.models) ? grant.models : [];
  if (!models.some((m) => m && typeof m.id === 'string' && m.id !== '')) return false;
  const expires = typeof grant.expiresAt === 'string' ? Date.parse(grant.expiresAt) : NaN;
  return Number.isFinite(expires) && expires > now;
}

export function createDesktopAccount({ invoke, inShell, log = console, now = () => Date.now() }) {
  async function quietly(command, args, fallback) {
    if (!inShell) return fallback;
    try {
      return await invoke(command, args);
    } catch {
      return fallback;
    }
  }

  async function warnOnFailure(command, args) {
    if (!inShell) return;
    try {
      await invoke(command, args);
    } catch (err) {
      log.warn(`${command} failed: ${errorText(err)}`);
    }
  }

  const saveCloudSession = (refreshToken) =>
    warnOnFailure('desktop_cloud_session_save', { refreshToken: refreshToken ?? null });

  return {
    // Resolves with null when the user closed the sign-in window; rejects with the command's
    // error text so that the sign-in screen can show it.
    async signIn(url) {
      if (!inShell) throw new Error('Signing in needs the desktop app');
      const tokens = readSsoTokens(await invoke('desktop_sso_login', { url }));
      if (tokens === null) return null;
      if (tokens.refreshToken) await saveCloudSession(tokens.refreshToken);
      return tokens;
    },
    signOut: () => saveCloudSession(null),
    saveCloudSession,
    loadCloudSession: async () => readCloudSession(await quietly('desktop_cloud_session_load', {}, null)),
    async loadPlatformGrant() {
      const grant = await quietly('desktop_platform_grant_load', {}, null);
      return isUsablePlatformGrant(grant, now()) ? grant : null;
    },
    savePlatformGrant: (grant) => warnOnFailure('desktop_platform_grant_save', { grant: grant ?? null }),
    deviceIdentity: async () => readDeviceIdentity(await quietly('desktop_device_identity', {}, null)),
  };
}
