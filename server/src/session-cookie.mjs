// The session cookie: HttpOnly (no script reads it), SameSite=Lax (no other site's form or
// request sends it along), Secure when the request came over HTTPS.
export const COOKIE = 'corvanta_session';

// The session token in a Cookie header, or null. The rooms read it from the join's headers.
export function sessionToken(header) {
  if (typeof header !== 'string') return null;
  for (const part of header.split(';')) {
    const eq = part.indexOf('=');
    if (eq > 0 && part.slice(0, eq).trim() === COOKIE) return part.slice(eq + 1).trim();
  }
  return null;
}

export function sessionCookie(token, expiresAt, secure, now = Date.now()) {
  const maxAge = Math.max(0, Math.floor((expiresAt - now) / 1000));
  return `${COOKIE}=${token}; Path=/; Max-Age=${maxAge}; HttpOnly; SameSite=Lax${secure ? '; Secure' : ''}`;
}

export const clearedCookie = (secure) => `${COOKIE}=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax${secure ? '; Secure' : ''}`;
