// A realm-style OpenID Connect identity server for tests and development, on
// oidc-provider. Realm "tessra": every path begins with "/realms/tessra".
//
//   node tests/peers/oidc/server.mjs --cert cert.pem --key key.pem [--port 0]
//     [--issuer https://sso.example.test/realms/tessra] [--users users.json]
//     [--client-id rinkshot-game] [--redirect https://relay.test/]
//     [--access-ttl 300] [--refresh-ttl 86400]
//
// Prints "oidc listening on https://127.0.0.1:PORT" once it is bound.
//
// Access tokens are RS256 JWTs carrying exp, sub, username and id. One public
// client, PKCE S256 required, refresh tokens (rotating), the password grant as a
// custom grant type, redirect URIs that match by prefix up to "?port=", user info,
// and a logout form posted with the field Authorization = "Bearer <access token>".
// GET /_test/requests lists what was received (names of fields, never secrets);
// DELETE clears it.

import crypto from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import { URL, URLSearchParams } from 'node:url';

import Provider, { errors } from 'oidc-provider';

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  if (at < 0) return fallback;
  const v = process.argv[at + 1];
  if (v === undefined) throw new Error(`--${name}: missing value`);
  return v;
}

const REALM = '/realms/tessra';
const OIDC = '/protocol/openid-connect';
const port = Number(option('port', '0'));
const issuer = option('issuer', 'https://sso.rinkshot-prod.test/realms/tessra');
const clientId = option('client-id', 'rinkshot-game');
const redirectBase = option('redirect', 'https://relay.rinkshot-prod.test/');
const accessTtl = Number(option('access-ttl', '300'));
const refreshTtl = Number(option('refresh-ttl', '86400'));
const cert = fs.readFileSync(option('cert'));
const key = fs.readFileSync(option('key'));
const RESOURCE = 'urn:rinkshot:game';

const defaultUsers = [
  {
    id: '6a1c4c0e-0000-4000-8000-000000000001',
    username: 'ada',
    password: 'correct horse battery',
    email: 'ada@rinkshot.test',
    name: 'Ada Lovelace',
    picture: 'https://dashboard.rinkshot-prod.test/pictures/ada.png',
  },
];
const users = option('users') ? JSON.parse(fs.readFileSync(option('users'), 'utf8')) : defaultUsers;
const byId = new Map(users.map((u) => [u.id, u]));
const byName = new Map(users.map((u) => [u.username, u]));

// ---- the signing key, made for this run ----
const { privateKey, publicKey } = crypto.generateKeyPairSync('rsa', { modulusLength: 2048 });
const jwk = { ...privateKey.export({ format: 'jwk' }), kid: 'rinkshot-test', use: 'sig', alg: 'RS256' };

// Access token id -> grant id, so user info and logout can tell a token whose
// login has ended.
const grantOfToken = new Map();

const requests = [];
function record(entry) {
  requests.push({ at: Date.now(), ...entry });
}

function resourceServerInfo() {
  return {
    scope: 'openid',
    audience: RESOURCE,
    accessTokenFormat: 'jwt',
    accessTokenTTL: accessTtl,
    jwt: { sign: { alg: 'RS256' } },
  };
}

function accountOf(id) {
  const u = byId.get(id);
  if (!u) return undefined;
  return {
    accountId: u.id,
    async claims() {
      return {
        sub: u.id, username: u.username, preferred_username: u.username, email: u.email, name: u.name,
        picture: u.picture,
      };
    },
  };
}

const provider = new Provider(issuer, {
  clients: [{
    client_id: clientId,
    token_endpoint_auth_method: 'none',
    grant_types: ['authorization_code', 'refresh_token', 'password'],
    response_types: ['code'],
    redirect_uris: [redirectBase],
    post_logout_redirect_uris: [redirectBase],
  }],
  jwks: { keys: [jwk] },
  cookies: { keys: [crypto.randomBytes(32).toString('hex')] },
  routes: {
    authorization: `${OIDC}/auth`,
    token: `${OIDC}/token`,
    jwks: `${OIDC}/certs`,
    end_session: `${OIDC}/logout`,
    userinfo: `${OIDC}/userinfo`,
    revocation: `${OIDC}/revoke`,
    introspection: `${OIDC}/token/introspect`,
  },
  pkce: { methods: ['S256'], required: () => true },
  features: {
    devInteractions: { enabled: false },
    // User info is answered below: the provider's own refuses JWT access tokens.
    userinfo: { enabled: false },
    revocation: { enabled: true },
    resourceIndicators: {
      enabled: true,
      defaultResource: () => RESOURCE,
      useGrantedResource: () => true,
      getResourceServerInfo: () => resourceServerInfo(),
    },
  },
  claims: {
    openid: ['sub', 'username', 'preferred_username'], email: ['email'], profile: ['name', 'picture'],
  },
  scopes: ['openid', 'offline_access'],
  ttl: {
    AccessToken: accessTtl,
    AuthorizationCode: 120,
    IdToken: accessTtl,
    RefreshToken: refreshTtl,
    Grant: refreshTtl,
    Session: refreshTtl,
    Interaction: 600,
  },
  issueRefreshToken: async (ctx, client) => client.grantTypeAllowed('refresh_token'),
  clientBasedCORS: () => false,
  findAccount: async (ctx, id) => accountOf(id),
  extraTokenClaims: async (ctx, token) => {
    if (token.kind !== 'AccessToken') return undefined;
    grantOfToken.set(token.jti, token.grantId);
    const u = byId.get(token.accountId);
    return u ? { username: u.username, id: u.id } : undefined;
  },
  interactions: { url: (ctx, interaction) => `${REALM}/interaction/${interaction.uid}` },
  renderError: (ctx, out) => {
    ctx.type = 'html';
    ctx.body = `<!doctype html><title>error</title><p id="error">${String(out.error)}</p>`;
  },
});
provider.proxy = false;

// Redirect URIs of the relay page carry the callback server's port:
// "https://relay/?port=8001" is allowed when "https://relay/" is registered.
const { Client } = provider;
Client.prototype.redirectUriAllowed = function redirectUriAllowed(value) {
  return this.redirectUris.some((u) => value === u || (value.startsWith(`${u}?port=`)
    && /^[0-9]{1,5}$/.test(value.slice(u.length + 6))));
};
Client.prototype.postLogoutRedirectUriAllowed = function allowed(value) {
  return this.postLogoutRedirectUris.some((u) => value === u || value.startsWith(`${u}?`));
};

// ---- the password grant ----
async function newGrant(ctx, accountId) {
  const grant = new provider.Grant({ accountId, clientId: ctx.oidc.client.clientId });
  grant.addOIDCScope('openid');
  grant.addResourceScope(RESOURCE, 'openid');
  return grant.save();
}

provider.registerGrantType('password', async (ctx, next) => {
  const { username, password } = ctx.oidc.params;
  const user = username ? byName.get(username) : undefined;
  const given = Buffer.from(String(password ?? ''));
  const wanted = Buffer.from(String(user?.password ?? ''));
  const ok = user && given.length === wanted.length && crypto.timingSafeEqual(given, wanted);
  if (!ok) throw new errors.InvalidGrant('invalid username or password');
  const { client } = ctx.oidc;
  const grantId = await newGrant(ctx, user.id);
  const account = accountOf(user.id);
  const at = new provider.AccessToken({ accountId: user.id, client, grantId, gty: 'password', scope: 'openid' });
  at.resourceServer = new provider.ResourceServer(RESOURCE, resourceServerInfo());
  const accessToken = await at.save();
  const rt = new provider.RefreshToken({
    accountId: user.id, client, grantId, gty: 'password', scope: 'openid', resource: RESOURCE,
    rotations: 0, authTime: Math.floor(Date.now() / 1000),
  });
  const refreshToken = await rt.save();
  const idt = new provider.IdToken({ ...await account.claims(), auth_time: rt.authTime }, { ctx });
  idt.scope = 'openid';
  idt.set('at_hash', accessToken);
  const idToken = await idt.issue({ use: 'idtoken' });
  ctx.body = {
    access_token: accessToken, expires_in: at.expiration, id_token: idToken, refresh_token: refreshToken,
    scope: 'openid', token_type: 'Bearer',
  };
  await next();
}, ['username', 'password', 'scope', 'executionEvent']);

// ---- access tokens checked here: signature, expiry, a login not ended ----
function b64json(part) {
  return JSON.parse(Buffer.from(part, 'base64url').toString('utf8'));
}

async function verifyAccessToken(token) {
  const parts = String(token ?? '').split('.');
  if (parts.length !== 3) return undefined;
  let header;
  let claims;
  try {
    header = b64json(parts[0]);
    claims = b64json(parts[1]);
  } catch {
    return undefined;
  }
  if (header.alg !== 'RS256') return undefined;
  const signed = crypto.verify('RSA-SHA256', Buffer.from(`${parts[0]}.${parts[1]}`), publicKey,
    Buffer.from(parts[2], 'base64url'));
  if (!signed || claims.iss !== issuer || !(claims.exp > Date.now() / 1000)) return undefined;
  const grantId = grantOfToken.get(claims.jti);
  if (!grantId || !(await provider.Grant.find(grantId))) return undefined;
  return { claims, grantId };
}

function bearer(text) {
  const m = /^Bearer (.+)$/.exec(String(text ?? ''));
  return m ? m[1] : undefined;
}

// ---- the login page of the browser flow ----
function page(res, status, html) {
  res.writeHead(status, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
  res.end(`<!doctype html><html><head><meta charset="utf-8"><title>Sign in to tessra</title></head><body>${html}</body></html>`);
}

function escapeHtml(s) {
  return String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

async function readBody(req) {
  const chunks = [];
  let size = 0;
  for await (const c of req) {
    size += c.length;
    if (size > 65536) throw new Error('body too large');
    chunks.push(c);
  }
  return Buffer.concat(chunks).toString('utf8');
}

async function interaction(req, res) {
  const details = await provider.interactionDetails(req, res);
  const { uid, prompt, params } = details;
  if (prompt.name === 'consent') {
    // The game is the realm's own client: consent is implied.
    const grant = details.grantId
      ? await provider.Grant.find(details.grantId)
      : new provider.Grant({ accountId: details.session.accountId, clientId: params.client_id });
    grant.addOIDCScope('openid');
    grant.addResourceScope(RESOURCE, 'openid');
    const grantId = await grant.save();
    await provider.interactionFinished(req, res, { consent: { grantId } }, { mergeWithLastSubmission: true });
    return;
  }
  if (req.method === 'POST') {
    const form = new URLSearchParams(await readBody(req));
    const user = byName.get(form.get('username') ?? '');
    const given = Buffer.from(form.get('password') ?? '');
    const wanted = Buffer.from(user?.password ?? '');
    record({ method: 'POST', path: 'interaction', fields: [...form.keys()] });
    if (user && given.length === wanted.length && crypto.timingSafeEqual(given, wanted)) {
      await provider.interactionFinished(req, res, { login: { accountId: user.id } },
        { mergeWithLastSubmission: false });
      return;
    }
    page(res, 200, `<p id="error">Invalid username or password.</p>${loginForm(uid)}`);
    return;
  }
  page(res, 200, loginForm(uid));
}

function loginForm(uid) {
  return `<form method="post" action="${REALM}/interaction/${escapeHtml(uid)}">
<label>Username <input id="username" name="username" autocomplete="username"></label>
<label>Password <input id="password" name="password" type="password" autocomplete="current-password"></label>
<button id="kc-login" type="submit">Sign in</button></form>`;
}

// ---- the server ----
const providerHandler = provider.callback();

async function handle(req, res) {
  const url = new URL(req.url, 'https://localhost');
  const path = url.pathname;
  const json = (status, body, headers = {}) => {
    res.writeHead(status, { 'content-type': 'application/json', 'cache-control': 'no-store', ...headers });
    res.end(JSON.stringify(body));
  };

  if (path === '/_test/requests') {
    if (req.method === 'DELETE') requests.length = 0;
    json(200, requests);
    return;
  }
  if (!path.startsWith(`${REALM}/`)) {
    json(404, { error: 'not_found' });
    return;
  }
  if (path.startsWith(`${REALM}/interaction/`)) {
    await interaction(req, res);
    return;
  }
  if (path === `${REALM}${OIDC}/userinfo` && (req.method === 'GET' || req.method === 'POST')) {
    const token = bearer(req.headers.authorization);
    const ok = token && await verifyAccessToken(token);
    record({ method: req.method, path, authorization: Boolean(token), ok: Boolean(ok) });
    if (!ok) {
      json(401, { error: 'invalid_token', error_description: 'access token not valid' },
        { 'www-authenticate': 'Bearer realm="tessra", error="invalid_token"' });
      return;
    }
    const u = byId.get(ok.claims.sub);
    json(200, { sub: u.id, email: u.email, username: u.username, picture: u.picture, name: u.name });
    return;
  }
  if (path === `${REALM}${OIDC}/logout` && req.method === 'POST') {
    // The game's logout form: the field Authorization carries the access token.
    const form = new URLSearchParams(await readBody(req));
    const token = bearer(form.get('Authorization'));
    const ok = token && await verifyAccessToken(token);
    record({ method: 'POST', path, fields: [...form.keys()], ok: Boolean(ok) });
    if (!ok) {
      json(401, { error: 'invalid_token' });
      return;
    }
    await provider.RefreshToken.revokeByGrantId(ok.grantId);
    await provider.AuthorizationCode.revokeByGrantId(ok.grantId);
    await provider.Grant.adapter.destroy(ok.grantId);
    res.writeHead(204, { 'cache-control': 'no-store' });
    res.end();
    return;
  }
  if (path === `${REALM}${OIDC}/token` && req.method === 'POST') {
    // Peek at the form for the request log, then hand the same bytes on.
    const body = await readBody(req);
    const form = new URLSearchParams(body);
    record({
      method: 'POST', path, fields: [...form.keys()], grant_type: form.get('grant_type'),
      client_id: form.get('client_id'), scope: form.get('scope'), executionEvent: form.get('executionEvent'),
      redirect_uri: form.get('redirect_uri'), username: form.get('username'),
    });
    const { Readable } = await import('node:stream');
    const replay = Readable.from([Buffer.from(body)]);
    Object.assign(replay, { headers: req.headers, method: req.method, url: req.url, socket: req.socket,
      connection: req.socket, httpVersion: req.httpVersion });
    forward(replay, res, url);
    return;
  }
  record({ method: req.method, path });
  forward(req, res, url);
}

function forward(req, res, url) {
  // The provider is mounted under the realm; it reads its mount path from originalUrl.
  req.originalUrl = url.pathname + url.search;
  req.url = url.pathname.slice(REALM.length) + url.search;
  providerHandler(req, res);
}

const server = https.createServer({ cert, key }, (req, res) => {
  handle(req, res).catch((err) => {
    if (!res.headersSent) {
      res.writeHead(500, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ error: 'server_error', error_description: String(err.message) }));
    }
  });
});
server.keepAliveTimeout = 1000;
server.listen(port, '127.0.0.1', () => {
  process.stdout.write(`oidc listening on https://127.0.0.1:${server.address().port}\n`);
});
for (const sig of ['SIGTERM', 'SIGINT']) process.on(sig, () => server.close(() => process.exit(0)));
