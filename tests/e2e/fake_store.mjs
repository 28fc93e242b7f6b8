// A stand-in for the Steam store and its image CDN on 127.0.0.1 over HTTPS. The certificate is
// signed by a test CA made here with openssl; the program trusts it through ORRELIN_CA_BUNDLE,
// so TLS is verified as against the real hosts. Every request is recorded with its arrival time.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { cleanups } from './harness.mjs';

export function makeTestCa() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orrelin-ca-'));
  cleanups.push(() => fs.rmSync(dir, { recursive: true, force: true }));
  const f = (name) => path.join(dir, name);
  const ossl = (...args) => execFileSync('openssl', args, { stdio: 'ignore' });
  ossl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2',
    '-subj', '/CN=Orrelin Test CA', '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign', '-keyout', f('ca.key'), '-out', f('ca.pem'));
  ossl('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-subj', '/CN=127.0.0.1',
    '-keyout', f('server.key'), '-out', f('server.csr'));
  fs.writeFileSync(f('server.ext'), 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n'
    + 'keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n');
  ossl('x509', '-req', '-days', '2', '-in', f('server.csr'), '-CA', f('ca.pem'), '-CAkey', f('ca.key'),
    '-CAcreateserial', '-extfile', f('server.ext'), '-out', f('server.pem'));
  return { caFile: f('ca.pem'), cert: fs.readFileSync(f('server.pem')), key: fs.readFileSync(f('server.key')) };
}

// `routes(url)` gives { status, type, body } or nothing (404 HTML page).
export async function startFakeStore(routes) {
  const ca = makeTestCa();
  const seen = [];
  const server = https.createServer({ cert: ca.cert, key: ca.key }, (req, res) => {
    seen.push({ url: req.url, at: performance.now(), agent: req.headers['user-agent'] });
    const reply = routes(req.url);
    if (!reply) {
      res.writeHead(404, { 'Content-Type': 'text/html' });
      res.end('<html><body><h1>404 Not Found</h1></body></html>');
      return;
    }
    res.writeHead(reply.status ?? 200, { 'Content-Type': reply.type ?? 'application/json' });
    res.end(reply.body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  cleanups.push(() => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }));
  const base = `https://127.0.0.1:${server.address().port}`;
  return {
    base, caFile: ca.caFile, seen,
    storeAsks: () => seen.filter((r) => r.url.startsWith('/api/appdetails'))
      .map((r) => ({ id: Number(/appids=(\d+)/.exec(r.url)[1]), at: r.at, agent: r.agent })),
  };
}

// An image made with ImageMagick: a gradient with a caption.
export function makeImage(file, size, from, to, caption) {
  const args = ['-size', size, `gradient:${from}-${to}`];
  if (caption) args.push('-gravity', 'center', '-pointsize', '56', '-fill', 'white', '-annotate', '0', caption);
  execFileSync('convert', [...args, '-quality', '85', file]);
  return fs.readFileSync(file);
}
