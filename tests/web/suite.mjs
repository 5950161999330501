// What the browser suite's groups (groups/*.mjs) share: the options the
// suite is run with, the checks, the Linux programs the browser must
// match, and opening and reading the page.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {parseArgs} from 'node:util';

import {ROOT, decodePng, serve} from './harness.mjs';

export const {values: args} = parseArgs({
  options: {
    'site': {type: 'string'},
    'scripted': {type: 'string'},
    'bin': {type: 'string'},
    'rootplot-under-test': {type: 'string'},
    'cases': {type: 'string'},
    'web-build': {type: 'string'},
    'native-build': {type: 'string'},
    'programs': {type: 'string', default: ''},
    'text-programs': {type: 'string', default: ''},
    'group': {type: 'string'},
  },
});

export const PROGRAMS = args.programs.split(' ').filter((name) => name !== '');
export const TEXT_PROGRAMS = args['text-programs'].split(' ').filter((name) => name !== '');
if (PROGRAMS.length === 0 || TEXT_PROGRAMS.length === 0) {
  throw new Error('browser_test.mjs: --programs and --text-programs name no program');
}
export const CLEAR = Buffer.from('\x1b[H\x1b[2J');
export const PROMPT = 'Нажмите любую клавишу';
export const WIDTH = 640;
export const HEIGHT = 480;
// No wait here comes near it unless something is wrong.
export const TIMEOUT_MS = 10000;
export const PHONE_AGENT = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 ' +
                    '(KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36';
export const PHONE = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
export const PHONE_ON_ITS_SIDE = {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true,
                           hasTouch: true, isLandscape: true};

// ---------------------------------------------------------------------------
// Checks.

export class Failure extends Error {}

// A Promise that fails when promise has not settled within TIMEOUT_MS.
export function within(promise, what) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Failure(`${what} did not come within ${TIMEOUT_MS} ms`)),
                       TIMEOUT_MS);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

export function expect(condition, message) {
  if (!condition) throw new Failure(message);
}

export function shown(bytes) {
  return JSON.stringify(bytes.toString('utf8'));
}

export function expectBytes(actual, expected, what) {
  if (actual.equals(expected)) return;
  let at = 0;
  while (at < actual.length && at < expected.length && actual[at] === expected[at]) at++;
  const from = Math.max(0, at - 20);
  throw new Failure(`${what} differ from byte ${at} on:\n` +
                    `    got      ${shown(actual.subarray(from, at + 40))}\n` +
                    `    expected ${shown(expected.subarray(from, at + 40))}`);
}

// ---------------------------------------------------------------------------
// The Linux programs, for what the browser must match.

export function scratchDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'crt16-browser-'));
}

export function runNative(argv, options = {}) {
  const run = spawnSync(argv[0], argv.slice(1), {
    cwd: options.cwd,
    env: {...process.env, LC_ALL: 'C.UTF-8', ...options.env},
    stdio: ['ignore', 'pipe', 'pipe'],
    timeout: TIMEOUT_MS,
  });
  if (run.error) throw run.error;
  return run;
}

// A Linux array program's output with its clock stopped at the given second.
export function nativeAtClock(program, seconds) {
  const utc = new Date(seconds * 1000).toISOString().replace('T', ' ').slice(0, 19);
  const run = runNative(['faketime', '-f', utc, path.join(args.bin, program)], {env: {TZ: 'UTC'}});
  expect(run.status === 0, `faketime ${program} ended with ${run.status}: ${run.stderr}`);
  return run.stdout;
}

// The Linux rootplot's screen through the PNG display.
export function nativeScreen() {
  const dir = scratchDir();
  try {
    const file = path.join(dir, 'screen.png');
    const run = runNative([path.join(args.bin, 'rootplot')],
                          {cwd: dir, env: {CRT16_DISPLAY: `png:${file}`}});
    expect(run.status === 0, `rootplot ended with ${run.status}: ${run.stderr}`);
    return decodePng(fs.readFileSync(file));
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// What the Linux rootplot prints with this driver file in its current
// directory (null: none anywhere).
export function nativeFailure(driver) {
  const dir = scratchDir();
  try {
    if (driver !== null) fs.writeFileSync(path.join(dir, 'EGAVGA.BGI'), driver);
    const env = {CRT16_DISPLAY: 'none', CRT16_TEST_DATA_DIR: ''};
    return runNative([args['rootplot-under-test']], {cwd: dir, env});
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// ---------------------------------------------------------------------------
// The page.

// Opens path on the test server.  options: viewport (with isMobile and
// hasTouch, a phone); driver, the bytes served as EGAVGA.BGI (null: none);
// files, a function of a file's name that gives {status, body} to serve in
// its place, null to leave it unanswered (a file that stalls: give stalls
// too, as the page's load event then never comes), or undefined for the
// file itself; allowErrors, console errors
// that are expected (a file made to fail); before, a function run in the
// page before its scripts; clock, to set Date.now from the test; network,
// the link's conditions as chromium emulates them (latency in ms,
// downloadThroughput and uploadThroughput in bytes a second).
export async function openPage(context, where, options = {}) {
  const page = await context.browserContext.newPage();
  context.pages.push(page);
  page.problems = [];
  page.on('pageerror', (error) => {
    if (!options.allowErrors) page.problems.push(`page error: ${error.message}`);
  });
  page.on('console', (message) => {
    const missingDriver = options.driver === null && message.text().includes('404');
    if (message.type() === 'error' && !missingDriver && !options.allowErrors)
      page.problems.push(`console error: ${message.text()}`);
  });
  if (options.viewport && options.viewport.isMobile) {
    await page.emulate({viewport: options.viewport, userAgent: PHONE_AGENT});
  } else {
    await page.setViewport(options.viewport || {width: 1280, height: 1024});
  }
  if (options.driver !== undefined || options.files !== undefined) {
    // The files served in place of the site's reach the page, not copies
    // the service worker kept.
    await page.setBypassServiceWorker(true);
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      const file = new URL(request.url()).pathname.split('/').pop();
      const given = options.files ? options.files(file) : undefined;
      if (given === null) return undefined;
      if (given !== undefined) {
        return request.respond({status: given.status, body: given.body,
                                contentType: file.endsWith('.wasm') ? 'application/wasm'
                                                                    : 'text/javascript'});
      }
      if (file !== 'EGAVGA.BGI' || options.driver === undefined) return request.continue();
      if (options.driver === null) return request.respond({status: 404, body: ''});
      return request.respond({status: 200, contentType: 'application/octet-stream',
                              body: options.driver});
    });
  }
  if (options.before) await page.evaluateOnNewDocument(options.before);
  if (options.clock) {
    await page.evaluateOnNewDocument(() => {
      const real = Date.now.bind(Date);
      window.crt16TestClock = null;
      Date.now = () => (window.crt16TestClock === null ? real() : window.crt16TestClock);
    });
  }
  if (options.network) {
    const session = await page.createCDPSession();
    await session.send('Network.enable');
    await session.send('Network.emulateNetworkConditions', {offline: false, ...options.network});
  }
  await page.goto(context.url + where, {waitUntil: options.stalls ? 'domcontentloaded' : 'load'});
  await page.waitForFunction(() => window.crt16 !== undefined, {timeout: TIMEOUT_MS});
  return page;
}

export function run(page, program, env = {}) {
  return page.evaluate((name, variables) => {
    window.crt16.run(name, {env: variables});
  }, program, env);
}

export async function waiting(page) {
  await page.waitForFunction(() => window.crt16.waiting, {timeout: TIMEOUT_MS});
}

export async function ended(page) {
  await page.waitForFunction(() => window.crt16.status !== null, {timeout: TIMEOUT_MS});
  return page.evaluate(() => window.crt16.status);
}

export async function output(page) {
  return Buffer.from(await page.evaluate(() => Array.from(window.crt16.output)));
}

// The terminal widget open.  A text program does not wait long for it
// (page.js): on a loaded machine the program may already wait for its key
// while the widget's file is still coming, its text queued for it.
export async function widgetOpen(page) {
  await page.waitForFunction(() => window.crt16.terminal !== null, {timeout: TIMEOUT_MS});
}

// The terminal's screen once it has shown everything written to it:
// {lines, x, y}, y and x being the cursor's row and column.
export async function terminalScreen(page) {
  await widgetOpen(page);
  return page.evaluate(() => new Promise((resolve) => {
    const terminal = window.crt16.terminal;
    terminal.write('', () => {
      const buffer = terminal.buffer.active;
      const lines = [];
      for (let row = 0; row < terminal.rows; row++)
        lines.push(buffer.getLine(buffer.viewportY + row).translateToString(true));
      resolve({lines, x: buffer.cursorX, y: buffer.cursorY});
    });
  }));
}

// The screen shows text as a terminal does after a clear: its lines from
// the top, nothing below, the cursor just after its last character.
export async function expectTerminalShows(page, text) {
  const screen = await terminalScreen(page);
  const lines = text.split('\r\n');
  lines.forEach((line, row) => {
    expect(screen.lines[row] === line,
           `row ${row} of the terminal shows ${JSON.stringify(screen.lines[row])}, ` +
           `not ${JSON.stringify(line)}`);
  });
  const below = screen.lines.slice(lines.length).filter((line) => line !== '');
  expect(below.length === 0, `the terminal shows more: ${JSON.stringify(below)}`);
  const last = [...lines[lines.length - 1]].length;
  expect(screen.y === lines.length - 1 && screen.x === last,
         `the cursor is at row ${screen.y} column ${screen.x}, ` +
         `not just after the text (row ${lines.length - 1} column ${last})`);
}

export async function canvasPixels(page) {
  return Buffer.from(await page.evaluate(() => {
    const screen = window.crt16.screen;
    return Array.from(screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data);
  }));
}

export function expectSamePicture(actual, expected, what) {
  let differing = 0;
  let first = -1;
  for (let i = 0; i < WIDTH * HEIGHT; i++) {
    if (actual.readUInt32BE(4 * i) !== Buffer.from(expected.buffer).readUInt32BE(4 * i)) {
      if (first < 0) first = i;
      differing++;
    }
  }
  expect(differing === 0,
         `${what}: ${differing} pixels differ, the first at (${first % WIDTH}, ` +
         `${Math.floor(first / WIDTH)})`);
}

// What axe-core (web/node_modules, pinned in web/package-lock.json) finds
// against WCAG 2.1 A and AA in the page as it is now: a line per rule
// broken, naming the elements.
export async function axeViolations(page) {
  if (!await page.evaluate(() => typeof window.axe === 'object')) {
    await page.addScriptTag({path: path.join(ROOT, 'web/node_modules/axe-core/axe.min.js')});
  }
  return page.evaluate(async () => {
    const result = await window.axe.run(document, {
      runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']},
    });
    return result.violations.map((violation) => `${violation.id} (${violation.help}): ` +
        violation.nodes.map((node) => node.target.join(' ')).join(', '));
  });
}
