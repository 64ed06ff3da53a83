// A small static server for the page folder (any static web server does as well):
//   node apps/corvanta-web/serve.mjs [FOLDER] [PORT]
// The browser tests and benchmarks import serve() and read the requests it has seen.
// Text and WebAssembly go out compressed (brotli or gzip) to browsers that take it, as a web
// host would send them.
import { createServer } from 'node:http';
import { createReadStream, readFileSync, realpathSync, statSync } from 'node:fs';
import { brotliCompressSync, constants as zlib, gzipSync } from 'node:zlib';
import { extname, join, normalize, resolve } from 'node:path';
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

// The request handler that serves `folder`; each path asked for is added to `requests`. The game
// server (server/src/main.mjs) serves the page with it too.
export function staticFiles(folder, { headers = {}, requests = [] } = {}) {
  const root = resolve(folder);
  return (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    requests.push(path);
    let file = normalize(join(root, path));
    let st = null;
    try {
      if (file.startsWith(root)) {
        st = statSync(file);
        if (st.isDirectory()) st = statSync(file = join(file, 'index.html'));
      }
    } catch {
      st = null;
    }
    if (!st || !st.isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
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
    else createReadStream(file).pipe(res);
  };
}

// Serves `folder` on 127.0.0.1:`port` (0 picks a free port). Resolves to { server, url, requests }.
export function serve(folder, { port = 0, host = '127.0.0.1', headers = {} } = {}) {
  const requests = [];
  const server = createServer(staticFiles(folder, { headers, requests }));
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
