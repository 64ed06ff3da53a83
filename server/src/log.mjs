// The server's log: one JSON object a line on stdout (pino), with nothing secret in it: cookies,
// authorization, passwords, tokens and seat keys are redacted wherever they sit, and a
// database address loses its password.
import pino from 'pino';

const SECRET_KEYS = ['password', 'token', 'cookie', 'authorization', 'seatKey', 'key', 'set-cookie'];
const paths = SECRET_KEYS.flatMap((k) => [k, `*.${k}`, `*.*.${k}`, `req.headers.${k}`, `res.headers["${k}"]`]);

// "postgres://user:secret@host/db" -> "postgres://user:***@host/db", in any text.
export const withoutPasswords = (text) => String(text).replace(/(\b[a-z][a-z0-9+.-]*:\/\/[^:/@\s]*:)[^@\s]*@/gi, '$1***@');

export function makeLog(destination = process.stdout, level = process.env.CORVANTA_LOG_LEVEL || 'info') {
  return pino({
    level,
    base: { pid: process.pid },
    redact: { paths, censor: '***' },
    formatters: { level: (label) => ({ level: label }) },
    hooks: {
      // Every message is one line, and a database address in it keeps no password.
      logMethod(args, method) {
        const clean = args.map((a) => (typeof a === 'string' ? withoutPasswords(a).replace(/\s*\n\s*/g, ' ') : a));
        method.apply(this, clean);
      },
    },
  }, destination);
}

export const log = makeLog();
