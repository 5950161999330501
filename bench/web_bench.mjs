// The browser build side by side with the least pages that do the same job,
// in headless chromium, and the size of each program's files with gzip.
//
//   node bench/web_bench.mjs --site DIR [--runs N] [--smoke]
//
// The least pages: the first screen's text written at once to the same
// terminal widget, and one putImageData of the plot with no widget.  Each
// run opens a page in a fresh browser context, from navigation to the
// moment the job is done (performance marks the pages set: the whole first
// screen in the widget, or the picture on the canvas and the program
// waiting for its key).  A row over its target ends with "over".  Runs
// alternate between the page and its least page, so both see the same
// machine; the figures are medians.  --smoke runs each pair twice, to check
// that everything still starts and ends.
import fs from 'node:fs';
import path from 'node:path';
import {parseArgs} from 'node:util';
import zlib from 'node:zlib';

import {ROOT, SKIPPED, launchBrowser, missingToolchain, serve} from '../tests/web/harness.mjs';

const {values: args} = parseArgs({
  options: {
    'site': {type: 'string', default: path.join(ROOT, 'build/web')},
    'runs': {type: 'string', default: '40'},
    'smoke': {type: 'boolean', default: false},
  },
});
const runs = args.smoke ? 2 : Number(args.runs);

const CASES = [
  {name: 'extremaswap, navigation to its whole first screen', page: '/index.html?program=extremaswap',
   least: '/least/least_xterm.html', mark: 'crt16-screen-text', target: 1.3},
  {name: 'rootplot, navigation to finished canvas', page: '/index.html?program=rootplot',
   least: '/least/least_canvas.html', mark: 'crt16-screen-frame', done: 'crt16-key-wait',
   target: 1.5},
];

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Milliseconds from navigation to the page's mark, in a page of a fresh
// browser context (nothing cached, no compiled code kept, no service
// worker), once the mark done (by default the same) is there.
async function timeOnce(browser, url, mark, done = mark) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  try {
    await page.goto(url);
    await page.waitForFunction((name) => performance.getEntriesByName(name).length > 0,
                               {timeout: 10000}, done);
    return await page.evaluate((name) => performance.getEntriesByName(name)[0].startTime, mark);
  } finally {
    await context.close();
  }
}

function gzipSize(file) {
  return zlib.gzipSync(fs.readFileSync(file), {level: 9}).length;
}

async function main() {
  const missing = missingToolchain();
  if (missing.length > 0) {
    console.log(`skipped: this machine lacks ${missing.join(', ')}`);
    return SKIPPED;
  }
  const server = await serve({'/': [args.site],
                              '/least/': [path.join(ROOT, 'bench/baselines'), args.site]});
  const browser = await launchBrowser();
  const rows = [];
  try {
    for (const testCase of CASES) {
      // One of each first: chromium's own start-up is no part of either.
      const page = () => timeOnce(browser, server.url + testCase.page, testCase.mark,
                                  testCase.done);
      const least = () => timeOnce(browser, server.url + testCase.least, testCase.mark,
                                   testCase.done);
      await page();
      await least();
      const times = {page: [], least: []};
      for (let run = 0; run < runs; run++) {
        times.page.push(await page());
        times.least.push(await least());
      }
      rows.push({...testCase, page: median(times.page), least: median(times.least)});
    }
  } finally {
    await browser.close();
    await server.close();
  }

  console.log(`${'what'.padEnd(48)} ${'page'.padStart(9)} ${'least'.padStart(9)} ` +
              `${'ratio'.padStart(6)} ${'target'.padStart(7)}`);
  for (const row of rows) {
    const ratio = row.page / row.least;
    console.log(`${row.name.padEnd(48)} ${row.page.toFixed(1).padStart(7)}ms ` +
                `${row.least.toFixed(1).padStart(7)}ms ${ratio.toFixed(2).padStart(6)} ` +
                `${row.target.toFixed(1).padStart(6)}x${ratio > row.target ? '  over' : ''}`);
  }
  console.log(`(${runs} alternating runs of each in headless chromium; medians)`);
  console.log('');
  console.log(`${'program'.padEnd(12)} ${'.js gz'.padStart(8)} ${'.wasm gz'.padStart(9)} ` +
              `${'total'.padStart(8)} ${'limit'.padStart(8)}`);
  // Each program of the site: a NAME.wasm beside its NAME.js.
  const programs = fs.readdirSync(args.site).filter((file) => file.endsWith('.wasm'))
      .map((file) => file.slice(0, -'.wasm'.length))
      .filter((program) => fs.existsSync(path.join(args.site, `${program}.js`)));
  if (programs.length === 0) throw new Error(`no program in ${args.site}`);
  for (const program of programs) {
    const js = gzipSize(path.join(args.site, `${program}.js`));
    const wasm = gzipSize(path.join(args.site, `${program}.wasm`));
    console.log(`${program.padEnd(12)} ${String(js).padStart(8)} ${String(wasm).padStart(9)} ` +
                `${String(js + wasm).padStart(8)} ${String(64 * 1024).padStart(8)}`);
  }
  console.log('(bytes with gzip -9; xterm.js, which a page loads for a program that writes text, is ' +
              `${gzipSize(path.join(args.site, 'xterm.js'))} bytes)`);
  return 0;
}

process.exitCode = await main();
