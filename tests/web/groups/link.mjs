// link: the site as `make serve` serves it (scripts/serve.sh), with the
// copies the build compressed, and on a slow link.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

import {ROOT} from '../harness.mjs';
import {TIMEOUT_MS, args, expect, openPage, waiting, within} from '../suite.mjs';

// A phone on a weak signal: 1.6 Mbit/s down, 750 kbit/s up, 150 ms.
const SLOW_LINK = {latency: 150, downloadThroughput: 200000, uploadThroughput: 93750};

// scripts/serve.sh on a free port: {url, close()}.
async function serveSite() {
  const server = spawn(path.join(ROOT, 'scripts/serve.sh'), [args.site, '0'],
                       {stdio: ['ignore', 'pipe', 'ignore']});
  const url = await within(new Promise((resolve, reject) => {
    let said = '';
    server.stdout.on('data', (data) => {
      said += data;
      const match = /http:\/\/127\.0\.0\.1:\d+\//.exec(said);
      if (match !== null) resolve(match[0]);
    });
    server.on('exit', (status) => reject(new Error(`serve.sh ended with ${status}: ${said}`)));
  }), 'serve.sh\'s address');
  return {url, close: () => server.kill()};
}

function get(url, encoding) {
  return new Promise((resolve, reject) => {
    const headers = encoding === null ? {} : {'accept-encoding': encoding};
    http.get(url, {headers}, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({status: response.statusCode, headers: response.headers,
                                        body: Buffer.concat(chunks)}));
    }).on('error', reject);
  });
}

export function cases(add) {
  add('make serve sends the compressed copy a browser takes, with Content-Encoding', async () => {
    const server = await serveSite();
    try {
      const plain = (file) => fs.readFileSync(path.join(args.site, file));
      const rows = [
        ['xterm.js', 'gzip, deflate, br', 'br', zlib.brotliDecompressSync],
        ['extremaswap.wasm', 'gzip', 'gzip', zlib.gunzipSync],
        ['page.js', 'gzip;q=0, br;q=0', undefined, (body) => body],
        ['page.css', null, undefined, (body) => body],
        ['', 'gzip', 'gzip', zlib.gunzipSync],
      ];
      for (const [file, asked, sent, decode] of rows) {
        const answer = await get(server.url + file, asked);
        const type = answer.headers['content-type'] || '';
        expect(answer.status === 200 && answer.headers['content-encoding'] === sent,
               `${file || '/'} asked with ${asked}: ${answer.status}, ` +
               `encoded ${answer.headers['content-encoding']}`);
        expect(decode(answer.body).equals(plain(file || 'index.html')),
               `${file || '/'} asked with ${asked} is not the file`);
        expect(/wasm$|javascript|css|html/.test(type) && /Accept-Encoding/i.test(answer.headers.vary),
               `${file || '/'} is sent as ${type}, varying by ${answer.headers.vary}`);
      }
    } finally {
      server.close();
    }
  });
  add('on a slow link (1.6 Mbit/s, 150 ms), a first visit shows extremaswap\'s text ' +
      'within 1.5 s, and the bar says what is loading meanwhile', async (context) => {
    const server = await serveSite();
    try {
      // Every text of the status line, with its time.
      const before = () => document.addEventListener('DOMContentLoaded', () => {
        const line = document.getElementById('status');
        window.crt16TestSaid = [];
        const note = () => window.crt16TestSaid.push([performance.now(), line.textContent]);
        new MutationObserver(note).observe(line, {childList: true, characterData: true, subtree: true});
        note();
      });
      // The link's time is the emulation's, the rest this shared machine's:
      // the better of two cold visits, each in a browser context of its own.
      const visits = [];
      for (let visit = 0; visit < 2; visit++) {
        const browserContext = visit === 0 ? context.browserContext
                                           : await context.browser.createBrowserContext();
        const page = await openPage({...context, browserContext, url: server.url.replace(/\/$/, '')},
                                    '/index.html?program=extremaswap', {network: SLOW_LINK, before});
        await waiting(page);
        visits.push(await page.evaluate(() => ({
          first: performance.getEntriesByName('crt16-first-text')[0]?.startTime,
          said: window.crt16TestSaid})));
        await page.close();
        if (visit > 0) await browserContext.close();
        if (visits[visit].first <= 1500) break;
      }
      const {first, said} = visits[visits.length - 1];
      expect(first !== undefined && first <= 1500,
             `the first text came at ${visits.map((v) => v.first).join(' and ')} ms`);
      const loading = said.filter(([when, text]) => when < first && /^Loading extremaswap: .*xterm/.test(text));
      expect(loading.length > 0, `before the text the bar said ${JSON.stringify(said)}`);
    } finally {
      server.close();
    }
  });
}
