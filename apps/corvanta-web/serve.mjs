// A small static server for the page folder (any static web server does as well):
//   node apps/corvanta-web/serve.mjs [FOLDER] [PORT]
// The browser tests and benchmarks import serve() and read the requests it has seen.
// Text and WebAssembly go out compressed (brotli or gzip) to browsers that take it, as a web
// host would send them.
import { createServer } from 'node:http';
import { createReadStream, readFileSync, realpathSync, statSync } from 'node:fs';
import { brotliCompressSync, constants as zlib, gzipSync } from 'node:zlib';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.bmp': 'image/bmp', '.mid': 'audio/midi',
  '.sf2': 'application/octet-stream', '.txt': 'text/plain; charset=utf-8',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png',
};

// Compressed once per file version, for every server of the process (the tests start many).
const COMPRESSED = new Set(['.html', '.js', '.mjs', '.wasm', '.bmp', '.mid', '.txt', '.webmanifest']);
const packed = new Map();
function compressed(file, st, accepted) {
  const coding = /\bbr\b/.test(accepted) ? 'br' : /\bgzip\b/.test(accepted) ? 'gzip' : null;
  if (!coding || !COMPRESSED.has(extname(file))) return null;
  const key = `${coding} ${realpathSync(file)} ${st.mtimeMs} ${st.size}`;
  if (!packed.has(key)) {
    const bytes = readFileSync(file);
    packed.set(key, coding === 'br'
      ? brotliCompressSync(bytes, { params: { [zlib.BROTLI_PARAM_QUALITY]: 9, [zlib.BROTLI_PARAM_SIZE_HINT]: bytes.length } })
      : gzipSync(bytes, { level: 9 }));
  }
  return { coding, body: packed.get(key) };
}

const plain = (res, status, text) => res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8',
                                                             'X-Content-Type-Options': 'nosniff' }).end(`${text}\n`);

// The address's path, decoded, or null when it is not one (a bad %-escape, a NUL).
function pathOf(url) {
  try {
    const path = decodeURIComponent(new URL(url, 'http://x').pathname);
    return path.includes('\0') ? null : path;
  } catch {
    return null;
  }
}

// The file `path` names under `root` (a real path), or null: the real path of what it names
// (links followed) must be inside the folder, so neither "..", an escaped "/" nor a link
// leads out of it, not even into a sibling folder whose name begins with the folder's.
function fileIn(root, path) {
  try {
    let file = realpathSync(resolve(root, `.${sep}${path}`));
    if (file !== root && !file.startsWith(root + sep)) return null;
    let st = statSync(file);
    // A file only by its own name: 'a.js/' or 'a.js/.' would name it as a folder.
    if (!st.isDirectory() && /[/\\](\.?)$/.test(path)) return null;
    if (st.isDirectory()) st = statSync(file = realpathSync(join(file, 'index.html')));
    return st.isFile() && file.startsWith(root + sep) ? { file, st } : null;
  } catch {
    return null;
  }
}

// The request handler that serves `folder`; each path asked for is added to `requests`. The game
// server (server/src/main.mjs) serves the page with it too. It never throws: a malformed
// address is answered 400, anything it cannot read 404.
export function staticFiles(folder, { headers = {}, requests = [] } = {}) {
  const root = realpathSync(resolve(folder));
  return (req, res) => {
    const path = pathOf(req.url);
    if (path === null) return plain(res, 400, 'bad address');
    requests.push(path);
    if (req.method !== 'GET' && req.method !== 'HEAD') return plain(res, 405, 'not allowed');
    const found = fileIn(root, path);
    if (!found) return plain(res, 404, 'not found');
    const { file, st } = found;
    // Revalidated on every load, so a rebuilt page is never stale; unchanged files cost a 304.
    const modified = st.mtime.toUTCString();
    const common = { 'Last-Modified': modified, 'Cache-Control': 'no-cache', ...headers };
    if (req.headers['if-modified-since'] === modified) {
      res.writeHead(304, common).end();
      return;
    }
    const type = TYPES[extname(file)] || 'application/octet-stream';
    const packedBody = compressed(file, st, req.headers['accept-encoding'] || '');
    if (packedBody) {
      res.writeHead(200, { ...common, 'Content-Type': type, 'Content-Encoding': packedBody.coding,
                           Vary: 'Accept-Encoding', 'Content-Length': packedBody.body.length });
      res.end(req.method === 'HEAD' ? undefined : packedBody.body);
      return;
    }
    res.writeHead(200, { ...common, 'Content-Type': type, 'Content-Length': st.size });
    if (req.method === 'HEAD') res.end();
    else {
      createReadStream(file).on('error', () => res.destroy()).pipe(res);
    }
  };
}

// Serves `folder` on 127.0.0.1:`port` (0 picks a free port). Resolves to { server, url, requests }.
export function serve(folder, { port = 0, host = '127.0.0.1', headers = {} } = {}) {
  const requests = [];
  const handle = staticFiles(folder, { headers, requests });
  const server = createServer((req, res) => {
    try {
      handle(req, res);
    } catch (e) {
      // Nothing of the failure goes to the client; one line to the log.
      console.error(`serve: ${req.method} ${String(req.url).slice(0, 200)}: ${String(e?.message ?? e).split('\n')[0]}`);
      if (!res.headersSent) plain(res, 500, 'the server failed');
      else res.destroy();
    }
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => {
      ok({ server, url: `http://${host}:${server.address().port}/`, requests });
    });
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2] || 'build-web';
  const port = Number(process.argv[3] || 8000);
  try {
    await serve(folder, { port });
    console.log(`Corvanta is served at http://localhost:${port}/ (Ctrl+C stops the server)`);
  } catch (e) {
    console.error(`Cannot serve ${folder} on port ${port}: ${e.code === 'EADDRINUSE' ? 'the port is in use' : e.message}` +
                  ` (another port: node apps/corvanta-web/serve.mjs ${folder} PORT)`);
    process.exit(1);
  }
}
