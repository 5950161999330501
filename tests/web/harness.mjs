// What the browser suite and the browser benchmarks share: finding the
// browser and puppeteer-core, serving a site on 127.0.0.1, starting headless
// chromium, and reading PNG files.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const CHROMIUM = process.env.CRT16_CHROMIUM || '/usr/bin/chromium';

// An exit status ctest takes as "skipped" (SKIP_RETURN_CODE).
export const SKIPPED = 77;

// What the browser runs need and this machine lacks, or [] when nothing is
// missing.
export function missingToolchain() {
  const missing = [];
  if (!fs.existsSync(CHROMIUM)) missing.push(`the browser (${CHROMIUM}, Debian's chromium)`);
  if (spawnSync('em++', ['--version'], {stdio: 'ignore'}).status !== 0)
    missing.push("em++ (Debian's emscripten)");
  if (!fs.existsSync(path.join(ROOT, 'web/node_modules/puppeteer-core')))
    missing.push('the node modules of web/ (npm ci in web/)');
  return missing;
}

export function puppeteer() {
  return createRequire(path.join(ROOT, 'web/package.json'))('puppeteer-core');
}

// Headless chromium.  Its sandbox needs an unprivileged user: as root it
// runs without.
export function launchBrowser() {
  const args = ['--disable-gpu', '--hide-scrollbars'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer().launch({executablePath: CHROMIUM, headless: true, args});
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
  '.cpp': 'text/x-c++src; charset=utf-8',
};

// Serves files on 127.0.0.1 at a free port.  mounts maps a URL prefix
// ("/" or "/scripted/") to the directories that serve it, the first one
// holding a file winning.  Resolves to {url, close()}.
export async function serve(given) {
  // Folders named relative to the current directory as well.
  const mounts = Object.fromEntries(Object.entries(given).map(
      ([prefix, dirs]) => [prefix, dirs.map((dir) => path.resolve(dir))]));
  const prefixes = Object.keys(mounts).sort((a, b) => b.length - a.length);
  const server = http.createServer((request, response) => {
    const pathname = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    const prefix = prefixes.find((p) => pathname.startsWith(p));
    const relative = prefix === undefined ? null : pathname.slice(prefix.length) || 'index.html';
    for (const dir of prefix === undefined ? [] : mounts[prefix]) {
      const file = path.join(dir, relative);
      const inside = file.startsWith(dir + path.sep);
      if (!inside || !fs.existsSync(file) || !fs.statSync(file).isFile()) continue;
      response.writeHead(200, {
        'content-type': TYPES[path.extname(file)] || 'application/octet-stream',
        'cache-control': 'no-store',
      });
      response.end(fs.readFileSync(file));
      return;
    }
    response.writeHead(404);
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    // Closed at once: a page still open keeps its connections alive, and
    // close alone would wait for them.
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

// The pixels of a PNG file of 8 bits per sample (greyscale, RGB, RGBA or
// indexed), or of 1, 2 or 4 (greyscale or indexed), as {width, height, rgba}.
export function decodePng(bytes) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (!bytes.subarray(0, 8).equals(signature)) throw new Error('not a PNG file');
  let width = 0;
  let height = 0;
  let type = -1;
  let depth = 8;
  let palette = null;
  let transparency = null;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const kind = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9];
      depth = body[8];
      const packed = (type === 0 || type === 3) && [1, 2, 4].includes(depth);
      if ((depth !== 8 && !packed) || body[12] !== 0)
        throw new Error('only 8-bit, or packed greyscale or indexed, non-interlaced PNG is read');
    } else if (kind === 'PLTE') {
      palette = body;
    } else if (kind === 'tRNS') {
      transparency = body;
    } else if (kind === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[type];
  if (channels === undefined) throw new Error(`PNG colour type ${type} is not read`);
  const raw = zlib.inflateSync(Buffer.concat(data));
  // Filters work on whole bytes: one byte back where pixels are packed.
  const stride = Math.ceil((width * channels * depth) / 8);
  const back = Math.max(1, (channels * depth) / 8);
  const filtered = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= back ? filtered[y * stride + x - back] : 0;
      const b = y > 0 ? filtered[(y - 1) * stride + x] : 0;
      const c = x >= back && y > 0 ? filtered[(y - 1) * stride + x - back] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw new Error(`PNG filter ${filter} is not one of 0..4`);
      filtered[y * stride + x] = (line[x] + predicted) & 0xff;
    }
  }
  // One byte per sample.
  let rows = filtered;
  if (depth < 8) {
    rows = Buffer.alloc(width * height);
    const scale = type === 0 ? 255 / ((1 << depth) - 1) : 1;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const bit = x * depth;
        const byte = filtered[y * stride + (bit >> 3)];
        rows[y * width + x] = ((byte >> (8 - depth - (bit & 7))) & ((1 << depth) - 1)) * scale;
      }
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    const s = rows.subarray(i * channels, (i + 1) * channels);
    if (type === 3) {
      rgba.set([palette[3 * s[0]], palette[3 * s[0] + 1], palette[3 * s[0] + 2]], 4 * i);
      rgba[4 * i + 3] = transparency !== null && s[0] < transparency.length ? transparency[s[0]] : 255;
    } else if (type === 0 || type === 4) {
      rgba.set([s[0], s[0], s[0], type === 4 ? s[1] : 255], 4 * i);
    } else {
      rgba.set([s[0], s[1], s[2], type === 6 ? s[3] : 255], 4 * i);
    }
  }
  return {width, height, rgba};
}
