import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { fakeInvoke, frontend, recordingLog } from './helpers.mjs';

const { gatewayLoginUrl, readDeviceIdentity, readCloudSession, isUsablePlatformGrant, createDesktopAccount } =
  await frontend('desktop-account.js');

const HEX = 'ab'.repeat(32);
const NOW = Date.parse('2025-06-01T00:00:00Z');
const TOKEN = `abcd_${'A1-_'.repeat(10)}xyz`;

describe('login address', () => {
  test('gateway login route with the desktop client and callback', () => {
    assert.equal(
      gatewayLoginUrl('https://gw.example.com/'),
      'https://gw.example.com/auth/sso/login?client=desktop&return_to=/auth/sso/desktop-callback',
    );
    assert.equal(
      gatewayLoginUrl(' https://gw.example.com ', { afterSignOut: true }),
      'https://gw.example.com/auth/sso/login?client=desktop&return_to=/auth/sso/desktop-callback&prompt=login',
    );
    assert.throws(() => gatewayLoginUrl('  '), /gateway/);
  });

  test('an address without its scheme asks for the full https address', () => {
    const hint = "Enter the gateway's full address, starting with https:// (for example https://gateway.example.com).";
    for (const typed of ['gateway.example.com', 'gateway.example.com:8443', 'localhost:3000/', '//gw.example.com', 'https:gw.example.com']) {
      assert.throws(() => gatewayLoginUrl(typed), { message: hint }, typed);
    }
    // Other schemes are left for the sign-in command to judge, with its own words.
    assert.equal(gatewayLoginUrl('http://gw.example.com'), 'http://gw.example.com/auth/sso/login?client=desktop&return_to=/auth/sso/desktop-callback');
  });
});

describe('reply checks', () => {
  test('device identity keys are trimmed, lower-cased and must be 64 hex digits', () => {
    assert.deepEqual(readDeviceIdentity({ hardwareKey: ` ${HEX.toUpperCase()} `, installKey: HEX }), {
      hardwareKey: HEX,
      installKey: HEX,
    });
    for (const bad of [{ hardwareKey: HEX.slice(1), installKey: HEX }, { hardwareKey: HEX, installKey: `${HEX.slice(1)}g` }, { hardwareKey: HEX }, null]) {
      assert.equal(readDeviceIdentity(bad), null);
    }
  });

  test('stored cloud session text is trimmed and empty counts as none', () => {
    assert.equal(readCloudSession('  rt  '), 'rt');
    assert.equal(readCloudSession('   '), null);
    assert.equal(readCloudSession(null), null);
  });

  describe('platform grant', () => {
    assert.equal(TOKEN.length, 48);
    const good = {
      tenantId: 't',
      userId: 'u',
      token: TOKEN,
      expiresAt: '2025-06-01T01:00:00Z',
      proxyBaseUrl: 'https://proxy.example.com/v1',
      models: [{ id: 'm1' }],
      platform: {},
    };
    const cases = [
      ['usable', {}, true],
      ['loopback http proxy', { proxyBaseUrl: 'http://127.0.0.1:8080/p' }, true],
      ['empty user', { userId: '' }, false],
      ['token prefix in capitals', { token: `ABCD${TOKEN.slice(4)}` }, false],
      ['token too long', { token: `${TOKEN}a` }, false],
      ['token with a plus', { token: `${TOKEN.slice(0, 47)}+` }, false],
      ['plain http elsewhere', { proxyBaseUrl: 'http://proxy.example.com' }, false],
      ['proxy with a query', { proxyBaseUrl: 'https://proxy.example.com/?a=1' }, false],
      ['proxy with a user', { proxyBaseUrl: 'https://me@proxy.example.com/' }, false],
      ['proxy too long', { proxyBaseUrl: `https://p.example.com/${'a'.repeat(2040)}` }, false],
      ['no model id', { models: [{ id: '' }, {}] }, false],
      ['expired', { expiresAt: '2025-05-31T23:59:59Z' }, false],
      ['expiry not a time', { expiresAt: 'soon' }, false],
    ];
    for (const [name, change, want] of cases) {
      test(name, () => assert.equal(isUsablePlatformGrant({ ...good, ...change }, NOW), want));
    }
  });
});

describe('desktop account commands', () => {
  test('sign-in hands the refresh token to the cloud session store', async () => {
    const { invoke, calls } = fakeInvoke({
      desktop_sso_login: () => ({ accessToken: 'at', refreshToken: 'rt', expiresIn: 3600 }),
      desktop_cloud_session_save: () => null,
    });
    const account = createDesktopAccount({ invoke, inShell: true });
    assert.deepEqual(await account.signIn('https://gw/auth/sso/login'), { accessToken: 'at', refreshToken: 'rt', expiresIn: 3600 });
    assert.deepEqual(calls, [
      { name: 'desktop_sso_login', args: { url: 'https://gw/auth/sso/login' } },
      { name: 'desktop_cloud_session_save', args: { refreshToken: 'rt' } },
    ]);
  });

  test('a sign-in without an access token fails and stores nothing', async () => {
    const { invoke, calls } = fakeInvoke({ desktop_sso_login: () => ({ accessToken: '' }) });
    const account = createDesktopAccount({ invoke, inShell: true });
    await assert.rejects(account.signIn('u'), /no access token/);
    assert.equal(calls.length, 1);
  });

  test('a closed sign-in window (a null reply) resolves with null and stores nothing', async () => {
    const { invoke, calls } = fakeInvoke({ desktop_sso_login: () => null });
    const account = createDesktopAccount({ invoke, inShell: true });
    assert.equal(await account.signIn('https://gw/auth/sso/login'), null);
    assert.deepEqual(calls.map((c) => c.name), ['desktop_sso_login']);
  });

  test('the sign-in error text reaches the screen', async () => {
    const { invoke } = fakeInvoke({ desktop_sso_login: () => Promise.reject('Sign-in already in progress') });
    const account = createDesktopAccount({ invoke, inShell: true });
    await assert.rejects(account.signIn('u'), (e) => e === 'Sign-in already in progress');
  });

  test('failed loads count as nothing stored; failed saves only warn', async () => {
    const log = recordingLog();
    const { invoke } = fakeInvoke({});
    const account = createDesktopAccount({ invoke, inShell: true, log });
    assert.equal(await account.loadCloudSession(), null);
    assert.equal(await account.loadPlatformGrant(), null);
    assert.equal(await account.deviceIdentity(), null);
    await account.signOut();
    await account.savePlatformGrant(null);
    assert.equal(log.warnings.length, 2);
  });

  test('sign-out clears the stored session with null', async () => {
    const { invoke, calls } = fakeInvoke({ desktop_cloud_session_save: () => null });
    await createDesktopAccount({ invoke, inShell: true }).signOut();
    assert.deepEqual(calls, [{ name: 'desktop_cloud_session_save', args: { refreshToken: null } }]);
  });

  test('outside the shell nothing is called', async () => {
    const account = createDesktopAccount({ invoke: null, inShell: false });
    assert.equal(await account.loadCloudSession(), null);
    assert.equal(await account.deviceIdentity(), null);
    await account.signOut();
    await assert.rejects(account.signIn('u'), /desktop app/);
  });
});
