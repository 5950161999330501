// The browser suite: the programs of the browser build in headless
// chromium, held to what the Linux programs do, a table of cases per group.
//
//   node tests/web/browser_test.mjs --site DIR --scripted DIR --bin DIR
//       --rootplot-under-test FILE --cases FILE --web-build DIR
//       --native-build DIR --programs NAMES --text-programs NAMES
//       [--group NAME]
//
// --programs names the programs of the build (CRT16_PROGRAMS) and
// --text-programs those of them that write text alone, each between
// spaces; --site is the browser build's site, --scripted its text programs
// built with the scripted generator, --bin the Linux build's programs,
// --rootplot-under-test the Linux rootplot that looks for its driver file
// only where a test puts one, --cases the program that prints the array
// programs' table (tests/support/array_cases.h), --web-build and
// --native-build the two build folders.  Prints a line per case; the exit
// status is 0 when every case passes, 1 when one fails, and 77 (skipped)
// when this machine lacks the browser or the browser build's toolchain.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {parseArgs} from 'node:util';
import zlib from 'node:zlib';

import {ROOT, SKIPPED, decodePng, launchBrowser, missingToolchain, serve} from './harness.mjs';

const {values: args} = parseArgs({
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

const PROGRAMS = args.programs.split(' ').filter((name) => name !== '');
const TEXT_PROGRAMS = args['text-programs'].split(' ').filter((name) => name !== '');
if (PROGRAMS.length === 0 || TEXT_PROGRAMS.length === 0) {
  throw new Error('browser_test.mjs: --programs and --text-programs name no program');
}
const CLEAR = Buffer.from('\x1b[H\x1b[2J');
const PROMPT = 'Нажмите любую клавишу';
const WIDTH = 640;
const HEIGHT = 480;
// No wait here comes near it unless something is wrong.
const TIMEOUT_MS = 10000;
// Longer than a terminal key's longest timeout (500 ms inside a sequence).
const SETTLE_MS = 700;
const PHONE_AGENT = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 ' +
                    '(KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36';
const PHONE = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
const PHONE_ON_ITS_SIDE = {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true,
                           hasTouch: true, isLandscape: true};

// ---------------------------------------------------------------------------
// Checks.

class Failure extends Error {}

// A Promise that fails when promise has not settled within TIMEOUT_MS.
function within(promise, what) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Failure(`${what} did not come within ${TIMEOUT_MS} ms`)),
                       TIMEOUT_MS);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

function expect(condition, message) {
  if (!condition) throw new Failure(message);
}

function shown(bytes) {
  return JSON.stringify(bytes.toString('utf8'));
}

function expectBytes(actual, expected, what) {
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

function scratchDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'crt16-browser-'));
}

function runNative(argv, options = {}) {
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
function nativeAtClock(program, seconds) {
  const utc = new Date(seconds * 1000).toISOString().replace('T', ' ').slice(0, 19);
  const run = runNative(['faketime', '-f', utc, path.join(args.bin, program)], {env: {TZ: 'UTC'}});
  expect(run.status === 0, `faketime ${program} ended with ${run.status}: ${run.stderr}`);
  return run.stdout;
}

// The Linux rootplot's screen through the PNG display.
function nativeScreen() {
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
function nativeFailure(driver) {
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
// its place, or undefined for the file itself; allowErrors, console errors
// that are expected (a file made to fail); before, a function run in the
// page before its scripts; clock, to set Date.now from the test.
async function openPage(context, where, options = {}) {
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
  await page.goto(context.url + where);
  await page.waitForFunction(() => window.crt16 !== undefined, {timeout: TIMEOUT_MS});
  return page;
}

function run(page, program, env = {}) {
  return page.evaluate((name, variables) => {
    window.crt16.run(name, {env: variables});
  }, program, env);
}

async function waiting(page) {
  await page.waitForFunction(() => window.crt16.waiting, {timeout: TIMEOUT_MS});
}

async function ended(page) {
  await page.waitForFunction(() => window.crt16.status !== null, {timeout: TIMEOUT_MS});
  return page.evaluate(() => window.crt16.status);
}

async function output(page) {
  return Buffer.from(await page.evaluate(() => Array.from(window.crt16.output)));
}

// The terminal's screen once it has shown everything written to it:
// {lines, x, y}, y and x being the cursor's row and column.
async function terminalScreen(page) {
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
async function expectTerminalShows(page, text) {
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

async function canvasPixels(page) {
  return Buffer.from(await page.evaluate(() => {
    const screen = window.crt16.screen;
    return Array.from(screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data);
  }));
}

function expectSamePicture(actual, expected, what) {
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

// ---------------------------------------------------------------------------
// The cases, by group.

const cases = [];
function add(group, name, body) {
  cases.push({group, name, body});
}

// text: each row of the array programs' table, with the scripted generator,
// byte for byte as the Linux tests expect, and as a terminal shows it.
function addTextCases() {
  const table = JSON.parse(runNative([args.cases]).stdout.toString('utf8'));
  for (const row of table) {
    add('text', `${row.program}, ${row.name}: the text of the Linux tests, cleared screen first`,
        async (context) => {
          const page = await openPage(context, '/scripted/index.html');
          await run(page, row.program, {CRT16_TEST_RAND: row.rand});
          await waiting(page);
          expectBytes(await output(page), Buffer.concat([CLEAR, Buffer.from(row.out)]),
                      'the bytes written');
          await expectTerminalShows(page, row.out);
          await page.keyboard.press('q');
          expect(await ended(page) === 0, 'the exit status is not 0');
        });
  }
}

// keys: each kind of key ends the wait, as one key with all its bytes.
const KEYS = [
  {name: 'a letter', data: 'q', press: (page) => page.keyboard.press('q')},
  {name: 'Enter', data: '\r', press: (page) => page.keyboard.press('Enter')},
  {name: 'Ctrl-C', data: '\x03', press: async (page) => {
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyC');
    await page.keyboard.up('Control');
  }},
  {name: 'an arrow', data: '\x1b[A', press: (page) => page.keyboard.press('ArrowUp')},
  {name: 'F1', data: '\x1bOP', press: (page) => page.keyboard.press('F1')},
  {name: 'F5', data: '\x1b[15~', press: (page) => page.keyboard.press('F5')},
  {name: 'a Cyrillic letter', data: 'Ж', press: (page) => page.keyboard.type('Ж')},
  // Esc and a key right after it are Alt with that key: one key too.
  {name: 'Esc', data: '\x1b', press: (page) => page.keyboard.press('Escape'), altWithX: true},
];

function addKeyCases() {
  for (const key of KEYS) {
    add('keys', `${key.name} ends the wait, all its bytes read`, async (context) => {
      const page = await openPage(context, '/index.html?program=extremaswap');
      await waiting(page);
      await page.evaluate(() => {
        window.crt16Typed = '';
        window.crt16.terminal.onData((data) => {
          window.crt16Typed += data;
        });
      });
      await key.press(page);
      expect(await ended(page) === 0, 'the exit status is not 0');
      const typed = await page.evaluate(() => window.crt16Typed);
      expect(typed === key.data,
             `the terminal sent ${JSON.stringify(typed)}, not ${JSON.stringify(key.data)}`);
      expect(await page.evaluate(() => window.crt16.unread) === 0, 'bytes of the key were left');
    });
    add('keys', `${key.name} typed ahead of another key ends one wait, the other left`,
        async (context) => {
          const page = await openPage(context, '/index.html?program=arrayflip');
          await waiting(page);
          // Both before the program runs again, as typed ahead on a terminal.
          await page.evaluate((data) => {
            window.crt16.terminal.input(data);
            window.crt16.terminal.input('x');
          }, key.data);
          expect(await ended(page) === 0, 'the exit status is not 0');
          const unread = await page.evaluate(() => window.crt16.unread);
          const left = key.altWithX ? 0 : 1;
          expect(unread === left, `${unread} bytes were left unread, not ${left}`);
        });
  }
  add('keys', 'a key ends rootplot\'s wait on its screen', async (context) => {
    const page = await openPage(context, '/index.html?program=rootplot');
    await waiting(page);
    expect(!await page.evaluate(() => window.crt16.screen.hidden), 'the screen is not shown');
    await page.keyboard.press('ArrowDown');
    expect(await ended(page) === 0, 'the exit status is not 0');
    expect(await page.evaluate(() => window.crt16.screen.hidden), 'the screen is still shown');
  });
  add('keys', 'on a touch screen the "any key" button is the key', async (context) => {
    const page = await openPage(context, '/index.html?program=signsplit',
                                {viewport: {width: 412, height: 915, hasTouch: true,
                                            isMobile: true}});
    await waiting(page);
    expect(await page.$eval('#any-key', (button) => !button.hidden && button.offsetWidth > 0),
           'there is no visible "any key" button');
    await page.tap('#any-key');
    expect(await ended(page) === 0, 'the exit status is not 0');
  });
  add('keys', 'without a touch screen there is no "any key" button', async (context) => {
    const page = await openPage(context, '/index.html?program=signsplit');
    await waiting(page);
    expect(await page.$eval('#any-key', (button) => button.offsetWidth === 0),
           'the "any key" button is shown');
  });
}

// screen: rootplot's canvas as the Linux PNG display's picture, shown whole
// in whole device pixels per screen pixel.
const VIEWPORTS = [
  {width: 1400, height: 1100, deviceScaleFactor: 1, factor: 2},
  {width: 1280, height: 800, deviceScaleFactor: 1, factor: 1},
  {width: 2100, height: 1700, deviceScaleFactor: 1, factor: 3},
  {width: 1000, height: 900, deviceScaleFactor: 2, factor: 3},
  {width: 1400, height: 1000, deviceScaleFactor: 1.5, factor: 2},
  {width: 1400, height: 1000, deviceScaleFactor: 1.25, factor: 2},
];

function addScreenCases() {
  add('screen', 'rootplot\'s canvas equals the Linux PNG display\'s screen pixel for pixel',
      async (context) => {
        const expected = nativeScreen();
        expect(expected.width === WIDTH && expected.height === HEIGHT,
               `the PNG is ${expected.width}x${expected.height}`);
        const page = await openPage(context, '/index.html?program=rootplot');
        await waiting(page);
        expect(await page.evaluate(() => [window.crt16.screen.width, window.crt16.screen.height])
                   .then(([w, h]) => w === WIDTH && h === HEIGHT),
               'the canvas is not 640x480');
        expectSamePicture(await canvasPixels(page), expected.rgba, 'the canvas');
        expect((await output(page)).length === 0, 'rootplot wrote text');
      });
  for (const viewport of VIEWPORTS) {
    add('screen', `in a ${viewport.width}x${viewport.height} window at ${
        viewport.deviceScaleFactor} device pixels per pixel, each screen pixel is ${
        viewport.factor}x${viewport.factor} device pixels of its colour`,
        async (context) => {
          const page = await openPage(context, '/index.html?program=rootplot', {viewport});
          await waiting(page);
          const box = await page.$eval('#screen', (screen) => {
            const r = screen.getBoundingClientRect();
            return {x: r.x, y: r.y, width: r.width, height: r.height,
                    rendering: getComputedStyle(screen).imageRendering};
          });
          const ratio = viewport.deviceScaleFactor;
          // Layout keeps sizes in 1/64 of a pixel: within half a device pixel.
          expect(Math.abs(box.width * ratio - WIDTH * viewport.factor) < 0.5 &&
                     Math.abs(box.height * ratio - HEIGHT * viewport.factor) < 0.5,
                 `the screen is ${box.width * ratio}x${box.height * ratio} device pixels, not ${
                     WIDTH * viewport.factor}x${HEIGHT * viewport.factor}`);
          expect(box.rendering === 'pixelated', `image-rendering is ${box.rendering}`);
          // What reaches the window: every device pixel is its screen
          // pixel.  Where a CSS pixel is not a whole number of device pixels,
          // chromium blends the outermost row and column of device pixels
          // with the page; those are left out.
          const shot = decodePng(Buffer.from(await page.screenshot({
            clip: {x: box.x, y: box.y, width: box.width, height: box.height}})));
          const canvas = await canvasPixels(page);
          const edge = Number.isInteger(ratio) ? 0 : 1;
          let wrong = 0;
          for (let y = edge; y < shot.height - edge; y++) {
            for (let x = edge; x < shot.width - edge; x++) {
              const source = Math.floor(y / viewport.factor) * WIDTH + Math.floor(x / viewport.factor);
              for (let c = 0; c < 3; c++)
                if (shot.rgba[4 * (y * shot.width + x) + c] !== canvas[4 * source + c]) wrong++;
            }
          }
          expect(shot.width === WIDTH * viewport.factor, `the screenshot is ${shot.width} wide`);
          expect(wrong === 0, `${wrong} colour values of the window differ from the screen's`);
        });
  }
  add('screen', 'a window narrower than the screen shows all of it, shrunk', async (context) => {
    const page = await openPage(context, '/index.html?program=rootplot',
                                {viewport: {width: 400, height: 800}});
    await waiting(page);
    const box = await page.$eval('#screen', (screen) => screen.getBoundingClientRect().toJSON());
    expect(box.x >= 0 && box.x + box.width <= 400, `the screen spans ${box.x}..${box.x + box.width}`);
    expect(Math.abs(box.width / box.height - WIDTH / HEIGHT) < 0.01, 'the screen is not 4:3');
  });
}

// failures: rootplot without a usable driver file says what the Linux one
// says, in the terminal, and ends with status 1 on a key.
const DRIVERS = [
  {name: 'no driver file', driver: null, text: 'Device driver file not found (EGAVGA.BGI)'},
  {name: 'a file that is not a driver', driver: Buffer.from('not a driver'),
   text: 'Invalid device driver file (EGAVGA.BGI)'},
  {name: 'an empty driver file', driver: Buffer.alloc(0),
   text: 'Invalid device driver file (EGAVGA.BGI)'},
  {name: 'a driver file far too large', driver: Buffer.alloc(1 << 20),
   text: 'Not enough memory to load driver'},
];

function addFailureCases() {
  for (const row of DRIVERS) {
    add('failures', `${row.name}: the Linux text, status 1`, async (context) => {
      const linux = nativeFailure(row.driver);
      expect(linux.status === 1, `the Linux rootplot ended with ${linux.status}`);
      expect(linux.stdout.toString('utf8').startsWith(`Ошибка: ${row.text}\r\n`),
             `the Linux rootplot says ${shown(linux.stdout)}`);
      const page = await openPage(context, '/index.html?program=rootplot', {driver: row.driver});
      await waiting(page);
      expectBytes(await output(page), linux.stdout, 'the bytes written');
      await expectTerminalShows(page, linux.stdout.toString('utf8'));
      expect(await page.evaluate(() => window.crt16.screen.hidden), 'the screen is shown');
      await page.keyboard.press('Enter');
      expect(await ended(page) === 1, 'the exit status is not 1');
    });
  }
}

// runs: the exit status, running again, and new numbers once the clock
// has moved on, as the Linux programs draw them at the same second.
const CLOCK = 1700000000;

function addRunCases() {
  for (const program of TEXT_PROGRAMS) {
    add('runs', `${program}: a second run draws new numbers once the clock has moved on, ` +
        'the same as on Linux at each second', async (context) => {
      const page = await openPage(context, `/index.html`, {clock: true});
      const runAt = async (seconds, start) => {
        await page.evaluate((ms) => {
          window.crt16TestClock = ms;
        }, seconds * 1000);
        await start();
        await waiting(page);
        const bytes = await output(page);
        expectBytes(bytes, Buffer.concat([CLEAR, nativeAtClock(program, seconds)]),
                    `the bytes written at second ${seconds}`);
        await page.keyboard.press('Enter');
        expect(await ended(page) === 0, 'the exit status is not 0');
        return bytes;
      };
      const again = () => page.click('#again');
      const first = await runAt(CLOCK, () => run(page, program));
      const sameSecond = await runAt(CLOCK, again);
      const nextSecond = await runAt(CLOCK + 1, again);
      expect(first.equals(sameSecond), 'the same second drew other numbers');
      expect(!first.equals(nextSecond), 'the next second drew the same numbers');
    });
  }
  add('runs', 'the page says how a program ended and offers to run it again', async (context) => {
    const page = await openPage(context, '/index.html?program=extremaswap');
    await waiting(page);
    expect(await page.evaluate(() => window.crt16.status) === null, 'status is set while it runs');
    expect(await page.$eval('#again', (button) => button.hidden), 'run again is offered early');
    await page.keyboard.press('x');
    expect(await ended(page) === 0, 'the exit status is not 0');
    const said = await page.$eval('#status', (line) => line.textContent);
    expect(said === 'extremaswap ended with exit status 0.', `the page says ${JSON.stringify(said)}`);
    expect(await page.$eval('#again', (button) => !button.hidden), 'run again is not offered');
    await page.click('#again');
    expect(await page.evaluate(() => window.crt16.status) === null, 'status is kept on a new run');
    await waiting(page);
  });
  add('runs', 'run() gives a Promise of the exit status, and null for a run left for another',
      async (context) => {
        const page = await openPage(context, '/index.html');
        await page.evaluate(() => {
          window.crt16Left = window.crt16.run('arrayflip');
          window.crt16Taken = window.crt16.run('signsplit');
        });
        const left = await page.evaluate(() => window.crt16Left);
        expect(left === null, `the run left gave ${left}`);
        await waiting(page);
        await page.keyboard.press('z');
        const taken = await page.evaluate(() => window.crt16Taken);
        expect(taken === 0, `the run gave ${taken}`);
      });
}

// page: the picker, the address, what window.crt16 offers.
function addPageCases() {
  for (const program of PROGRAMS) {
    add('page', `index.html?program=${program} starts it at once`, async (context) => {
      const page = await openPage(context, `/index.html?program=${program}`);
      await waiting(page);
      if (program === 'rootplot') {
        expect(!await page.evaluate(() => window.crt16.screen.hidden), 'the screen is not shown');
      } else {
        const bytes = (await output(page)).toString('utf8');
        expect(bytes.startsWith('\x1b[H\x1b[2JИсходный массив:\r\n') && bytes.endsWith(PROMPT),
               `it wrote ${JSON.stringify(bytes)}`);
      }
    });
  }
  add('page', 'the terminal widget is loaded only for text, and for rootplot\'s key only after ' +
      'its screen', async (context) => {
    const widget = (page) => page.evaluate(() => {
      const fetched = performance.getEntriesByType('resource')
          .filter((entry) => /\/xterm\.js$/.test(entry.name));
      const frame = performance.getEntriesByName('crt16-screen-frame');
      return {fetched: fetched.length > 0 ? fetched[0].startTime : null,
              frame: frame.length > 0 ? frame[0].startTime : null,
              loaded: typeof window.Terminal === 'function'};
    });
    const picker = await openPage(context, '/index.html');
    await new Promise((resolve) => setTimeout(resolve, 300));
    const none = await widget(picker);
    expect(none.fetched === null && !none.loaded, 'the picker loaded the widget');
    const plot = await openPage(context, '/index.html?program=rootplot');
    await waiting(plot);
    const later = await widget(plot);
    expect(later.frame !== null && later.fetched !== null && later.fetched > later.frame,
           `the widget was fetched at ${later.fetched} ms, the last frame put at ${later.frame} ms`);
  });
  add('page', 'the picker starts a program and puts it in the address', async (context) => {
    const page = await openPage(context, '/index.html');
    expect(await page.evaluate(() => window.crt16.status) === null, 'status before any run');
    await page.click('nav a[data-program="signsplit"]');
    await waiting(page);
    expect(page.url().endsWith('/index.html?program=signsplit'), `the address is ${page.url()}`);
    const bytes = (await output(page)).toString('utf8');
    expect(bytes.includes('Новый массив:'), `it wrote ${JSON.stringify(bytes)}`);
  });
  add('page', 'an unknown program is named, and nothing runs', async (context) => {
    const page = await openPage(context, '/index.html?program=nosuch');
    const said = await page.$eval('#status', (line) => line.textContent);
    expect(said.includes('"nosuch"') && said.includes('extremaswap'),
           `the page says ${JSON.stringify(said)}`);
    expect(await page.evaluate(() => window.crt16.output.length) === 0, 'something ran');
    const refused = await page.evaluate(() => window.crt16.run('nosuch').then(() => 'ran',
                                                                             (e) => e.message));
    expect(refused.includes('no program'), `run('nosuch') gave ${refused}`);
  });
}

// build: what the browser build holds, against the Linux build.
function addBuildCases() {
  add('build', 'the site is a plain folder of the page, the widget, the driver and the programs',
      async () => {
        const wanted = ['index.html', 'page.js', 'page.css', 'sw.js', 'manifest.webmanifest',
                        'icon.svg', 'xterm.js', 'xterm.css', 'xterm.LICENSE', 'EGAVGA.BGI'];
        for (const program of PROGRAMS) wanted.push(`${program}.js`, `${program}.wasm`);
        const have = fs.readdirSync(args.site).sort();
        expect(JSON.stringify(have) === JSON.stringify(wanted.sort()),
               `the site holds ${have.join(' ')}`);
      });
  add('build', 'the service worker keeps every file of the site and nothing else, under a ' +
      'version that changes with any file', async () => {
    const worker = (dir) => {
      const text = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
      return {version: /const VERSION = '([0-9a-f]+)';/.exec(text)[1],
              files: JSON.parse(/const FILES = (\[.*\]);/.exec(text)[1].replace(/'/g, '"'))};
    };
    const kept = worker(args.site);
    const site = fs.readdirSync(args.site).filter((file) => file !== 'sw.js').sort();
    expect(JSON.stringify(kept.files) === JSON.stringify(site),
           `the worker keeps ${kept.files.join(' ')}`);
    // The build's step again, on a copy of the site, as it is and with one
    // file changed.
    const dir = scratchDir();
    try {
      for (const file of site) fs.copyFileSync(path.join(args.site, file), path.join(dir, file));
      const write = () => {
        const step = spawnSync('cmake', [`-DSITE=${dir}`, `-DTEMPLATE=${path.join(ROOT, 'web/sw.js.in')}`,
                                         `-DOUTPUT=${path.join(dir, 'sw.js')}`, '-P',
                                         path.join(ROOT, 'web/site_worker.cmake')]);
        expect(step.status === 0, `site_worker.cmake failed: ${step.stderr}`);
        return worker(dir).version;
      };
      expect(write() === kept.version, 'the same files gave another version');
      fs.appendFileSync(path.join(dir, 'page.css'), '\n');
      expect(write() !== kept.version, 'a changed file kept the version');
    } finally {
      fs.rmSync(dir, {recursive: true, force: true});
    }
  });
  add('build', 'the site\'s page.js holds every module of the page\'s script (web/*.js)',
      async () => {
        const modules = fs.readdirSync(path.join(ROOT, 'web')).filter((file) => file.endsWith('.js'));
        const meta = JSON.parse(fs.readFileSync(path.join(args['web-build'], 'web/page.meta.json'), 'utf8'));
        const bundled = Object.keys(meta.inputs).map((input) => path.basename(input));
        const missing = modules.filter((module) => !bundled.includes(module));
        expect(modules.includes('page.js') && missing.length === 0,
               `the bundle holds ${bundled.join(' ')}, not ${missing.join(' ')}`);
      });
  add('build', 'the driver file is the Linux build\'s, byte for byte', async () => {
    expect(fs.readFileSync(path.join(args.site, 'EGAVGA.BGI'))
               .equals(fs.readFileSync(path.join(args.bin, 'EGAVGA.BGI'))),
           'the two driver files differ');
  });
  add('build', 'the console\'s code page 866 table is the Linux build\'s', async () => {
    const table = 'console/generated/cp866_utf8.inc';
    expect(fs.readFileSync(path.join(args['web-build'], table))
               .equals(fs.readFileSync(path.join(args['native-build'], table))),
           'musl\'s iconv and glibc\'s made different tables');
  });
  for (const program of PROGRAMS) {
    add('build', `${program}.js and ${program}.wasm take at most 64 KiB with gzip`, async () => {
      const size = ['js', 'wasm'].reduce((sum, kind) => sum + zlib.gzipSync(
          fs.readFileSync(path.join(args.site, `${program}.${kind}`)), {level: 9}).length, 0);
      expect(size <= 64 * 1024, `they take ${size} bytes`);
    });
  }
}

// fit: the screen and the terminal in the room a window or a phone gives.

// The screen's box in CSS pixels, how it is fitted, and the page's widths.
async function layout(page) {
  return page.evaluate(() => {
    const screen = window.crt16.screen;
    const box = screen.getBoundingClientRect();
    return {x: box.x, y: box.y, width: box.width, height: box.height, fit: screen.dataset.fit,
            rendering: getComputedStyle(screen).imageRendering, shown: !screen.hidden,
            scrollWidth: document.documentElement.scrollWidth,
            clientWidth: document.documentElement.clientWidth,
            innerWidth: window.innerWidth, innerHeight: window.innerHeight};
  });
}

// What reaches the window drops no screen pixel: each one's colour is on a
// device pixel of its own square (give or take the device pixel that the
// browser's rounding of the edges moves it by).  The outermost pixels,
// which may share device pixels with the page, are left out.
async function expectEveryPixelShown(page, box, ratio) {
  const margin = 2;
  const shot = decodePng(Buffer.from(await page.screenshot({
    clip: {x: box.x - margin, y: box.y - margin, width: box.width + 2 * margin,
           height: box.height + 2 * margin}})));
  const canvas = await canvasPixels(page);
  const scale = (box.width * ratio) / WIDTH;
  const origin = margin * ratio;
  const colour = (data, at) => (data[4 * at] << 16) | (data[4 * at + 1] << 8) | data[4 * at + 2];
  let dropped = 0;
  let first = null;
  for (let y = 1; y < HEIGHT - 1; y++) {
    const top = Math.floor(origin + y * scale) - 1;
    const bottom = Math.ceil(origin + (y + 1) * scale) + 1;
    for (let x = 1; x < WIDTH - 1; x++) {
      const want = colour(canvas, y * WIDTH + x);
      const left = Math.floor(origin + x * scale) - 1;
      const right = Math.ceil(origin + (x + 1) * scale) + 1;
      let found = false;
      for (let sy = top; sy < bottom && !found; sy++)
        for (let sx = left; sx < right && !found; sx++)
          found = colour(shot.rgba, sy * shot.width + sx) === want;
      if (!found) {
        dropped++;
        first ??= `(${x}, ${y})`;
      }
    }
  }
  expect(dropped === 0, `${dropped} screen pixels are not in the window, the first at ${first}`);
}

function addFitCases() {
  add('fit', 'a phone upright: the screen fills 90 % of the width, every pixel shown, ' +
      'no sideways scroll', async (context) => {
    const page = await openPage(context, '/index.html?program=rootplot', {viewport: PHONE});
    await waiting(page);
    const box = await layout(page);
    expect(box.shown && box.width >= 0.9 * PHONE.width,
           `the screen is ${box.width} of ${PHONE.width} CSS pixels wide`);
    expect(box.y + box.height <= box.innerHeight, 'the screen goes below the window');
    expect(box.fit === 'fractional' && box.rendering === 'pixelated',
           `the screen is fitted ${box.fit}, ${box.rendering}`);
    expect(box.scrollWidth <= box.clientWidth, `the page is ${box.scrollWidth} wide`);
    await expectEveryPixelShown(page, box, PHONE.deviceScaleFactor);
  });
  add('fit', 'a phone on its side: the screen fills 90 % of the height, every pixel ' +
      'shown', async (context) => {
    const page = await openPage(context, '/index.html?program=rootplot',
                                {viewport: PHONE_ON_ITS_SIDE});
    await waiting(page);
    const box = await layout(page);
    // A 4:3 screen 90 % of the width would be taller than the window.
    expect(box.height >= 0.9 * PHONE_ON_ITS_SIDE.height,
           `the screen is ${box.height} of ${PHONE_ON_ITS_SIDE.height} CSS pixels high`);
    expect(box.y >= 0 && box.y + box.height <= box.innerHeight &&
               box.x + box.width <= box.innerWidth, 'the screen is not all in the window');
    expect(box.scrollWidth <= box.clientWidth, `the page is ${box.scrollWidth} wide`);
    await expectEveryPixelShown(page, box, PHONE_ON_ITS_SIDE.deviceScaleFactor);
  });
  for (const width of [320, 340, 360, 375, 390, 412, 430]) {
    add('fit', `${width} CSS pixels wide: no sideways scroll, the screen within the width, the ` +
        'terminal readable', async (context) => {
      const viewport = {width, height: 800, deviceScaleFactor: width < 375 ? 2 : 3,
                        isMobile: true, hasTouch: true};
      const page = await openPage(context, '/index.html?program=rootplot', {viewport});
      await waiting(page);
      const box = await layout(page);
      expect(box.scrollWidth <= width, `with the screen the page is ${box.scrollWidth} wide`);
      expect(box.x >= 0 && box.x + box.width <= width && box.width >= 0.9 * width,
             `the screen spans ${box.x}..${box.x + box.width}`);
      // Below 640 device pixels, smoothed: a line one pixel wide is paler, not gone.
      const small = box.width * viewport.deviceScaleFactor < WIDTH - 0.5;
      expect(small === (box.fit === 'shrunk') && (box.rendering === 'pixelated') === !small,
             `${box.width * viewport.deviceScaleFactor} device pixels wide, fitted ${box.fit}, ` +
             box.rendering);
      await page.keyboard.press('Enter');
      await ended(page);
      await run(page, 'extremaswap');
      await waiting(page);
      const text = await page.evaluate(() => {
        const box = document.getElementById('terminal');
        return {page: document.documentElement.scrollWidth, box: box.clientWidth,
                inner: box.scrollWidth, font: window.crt16.terminal.options.fontSize,
                cols: window.crt16.terminal.cols};
      });
      expect(text.page <= width, `with the terminal the page is ${text.page} wide`);
      expect(text.cols === 80 && text.font >= 12,
             `the terminal has ${text.cols} columns at ${text.font} px`);
      expect(text.box <= width, `the terminal's box is ${text.box} wide`);
    });
  }
  add('fit', 'a window of fewer than 640 device pixels shows the screen shrunk by the program, ' +
      'its lines kept, one canvas pixel to a device pixel, again on a resize', async (context) => {
    const page = await openPage(context, '/index.html?program=rootplot',
                                {viewport: {width: 336, height: 600}});
    await waiting(page);
    const shrunkSize = () => page.$eval('#shrunk', (canvas) => (canvas.hidden ? null
        : {width: canvas.width, height: canvas.height,
           box: canvas.getBoundingClientRect().toJSON()}));
    await page.waitForFunction(() => !document.getElementById('shrunk').hidden,
                               {timeout: TIMEOUT_MS});
    const size = await shrunkSize();
    const box = await layout(page);
    expect(size.width === Math.round(box.width) && size.width <= 336 - 16 &&
               Math.abs(size.width / size.height - WIDTH / HEIGHT) < 0.01,
           `the shrunk screen is ${size.width}x${size.height} in ${box.width}x${box.height}`);
    const shrunk = Buffer.from(await page.$eval('#shrunk', (canvas) => Array.from(
        canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data)));
    const screen = await canvasPixels(page);
    // The curve (yellow, which the shrink keeps before every other colour)
    // below the caption: every shrunk pixel over one of its pixels is yellow.
    const yellow = (data, at) => data[4 * at] === 0xff && data[4 * at + 1] === 0xff &&
                                 data[4 * at + 2] === 0x55;
    let curve = 0;
    let lost = 0;
    for (let ty = Math.ceil((80 * size.height) / HEIGHT); ty < size.height; ty++) {
      for (let tx = 0; tx < size.width; tx++) {
        let covers = false;
        for (let y = Math.floor((ty * HEIGHT) / size.height);
             y < Math.floor(((ty + 1) * HEIGHT) / size.height) && !covers; y++)
          for (let x = Math.floor((tx * WIDTH) / size.width);
               x < Math.floor(((tx + 1) * WIDTH) / size.width) && !covers; x++)
            covers = yellow(screen, y * WIDTH + x);
        if (!covers) continue;
        curve++;
        if (!yellow(shrunk, ty * size.width + tx)) lost++;
      }
    }
    expect(curve > 100 && lost === 0, `${lost} of the curve's ${curve} shrunk pixels are lost`);
    const shot = decodePng(Buffer.from(await page.screenshot({clip: size.box})));
    expect(shot.width === size.width && Buffer.from(shot.rgba).equals(shrunk),
           'what reaches the window is not the shrunk screen');
    await page.setViewport({width: 500, height: 600});
    await page.waitForFunction(() => {
      const canvas = document.getElementById('shrunk');
      return !canvas.hidden && canvas.width === 484;
    }, {timeout: TIMEOUT_MS});
    await page.setViewport({width: 1280, height: 1024});
    await page.waitForFunction(() => document.getElementById('shrunk').hidden, {timeout: TIMEOUT_MS});
  });
  add('fit', 'a desktop window shows the terminal\'s 80 columns without scrolling',
      async (context) => {
        const page = await openPage(context, '/index.html?program=signsplit');
        await waiting(page);
        const text = await page.evaluate(() => {
          const box = document.getElementById('terminal');
          return {box: box.clientWidth, inner: box.scrollWidth,
                  font: window.crt16.terminal.options.fontSize};
        });
        expect(text.inner <= text.box && text.font >= 14,
               `the terminal's ${text.inner} pixels at ${text.font} px show in ${text.box}`);
      });
}

// errors: a program that cannot start says which file and why, never an
// exit status.
const half = (file) => {
  const bytes = fs.readFileSync(path.join(args.site, file));
  return bytes.subarray(0, bytes.length >> 1);
};
const BAD_FILES = [
  {name: 'a missing .js', file: 'signsplit.js', serve: {status: 404, body: ''},
   says: ['signsplit.js', '404']},
  {name: 'an empty .js', file: 'signsplit.js', serve: () => ({status: 200, body: ''}),
   says: ['signsplit.js', 'empty']},
  {name: 'a truncated .js', file: 'signsplit.js',
   serve: () => ({status: 200, body: half('signsplit.js')}), says: ['signsplit.js', 'cut short']},
  {name: 'a missing .wasm', file: 'rootplot.wasm', serve: {status: 404, body: ''},
   says: ['rootplot.wasm', '404']},
  {name: 'an empty .wasm', file: 'rootplot.wasm', serve: () => ({status: 200, body: ''}),
   says: ['rootplot.wasm', 'empty']},
  {name: 'a truncated .wasm', file: 'rootplot.wasm',
   serve: () => ({status: 200, body: half('rootplot.wasm')}),
   says: ['rootplot.wasm', 'not a whole WebAssembly module']},
];

async function expectCannotStart(page, program, says) {
  const refused = await page.evaluate((name) => window.crt16.run(name).then(
      (status) => `ended with ${status}`, (error) => error.message), program);
  const said = await page.$eval('#status', (line) => line.textContent);
  for (const words of says) {
    expect(words instanceof RegExp ? words.test(said) : said.includes(words),
           `the page says ${JSON.stringify(said)}, not ${words}`);
  }
  expect(!/status/.test(said), `the page speaks of a status: ${JSON.stringify(said)}`);
  expect(refused === said.replace(/\.$/, ''), `run() gave ${JSON.stringify(refused)}`);
  expect(await page.evaluate(() => window.crt16.status) === null, 'crt16.status is set');
}

function addErrorCases() {
  for (const row of BAD_FILES) {
    add('errors', `${row.name}: the page names the file and the reason`, async (context) => {
      const program = row.file.replace(/\..*/, '');
      const page = await openPage(context, '/index.html', {
        allowErrors: true,
        files: (file) => (file === row.file ? (typeof row.serve === 'function' ? row.serve()
                                                                                : row.serve)
                                            : undefined)});
      await expectCannotStart(page, program, row.says);
      // The link in the address fails the same way, and says so.
      await page.goto(`${context.url}/index.html?program=${program}`);
      await page.waitForFunction(() => window.crt16 && window.crt16.error !== null,
                                 {timeout: TIMEOUT_MS});
      const said = await page.$eval('#status', (line) => line.textContent);
      expect(said.includes(row.says[0]) && !said.includes('status'),
             `from the address the page says ${JSON.stringify(said)}`);
    });
  }
  add('errors', 'without WebAssembly the page says so', async (context) => {
    const page = await openPage(context, '/index.html', {
      allowErrors: true,
      before: () => {
        delete window.WebAssembly;
      }});
    await expectCannotStart(page, 'arrayflip', ['WebAssembly']);
  });
  add('errors', 'offline, a program never loaded: the page names the file and says it is offline',
      async (context) => {
        const page = await context.browserContext.newPage();
        context.pages.push(page);
        page.problems = [];
        // No service worker keeps the site here.
        await page.setBypassServiceWorker(true);
        await page.goto(`${context.url}/index.html`);
        await page.waitForFunction(() => window.crt16 !== undefined, {timeout: TIMEOUT_MS});
        await page.setOfflineMode(true);
        // Either of its files, whichever is missed first.
        await expectCannotStart(page, 'signsplit', [/signsplit\.(js|wasm) /, 'offline']);
      });
}

// history: Back and Forward show what the address names.
function addHistoryCases() {
  add('history', 'Back and Forward show the program the address names, with the same numbers, ' +
      'or the picker', async (context) => {
    const page = await openPage(context, '/index.html');
    const shows = async () => page.evaluate(() => ({
      url: window.location.search,
      current: document.querySelector('nav a[aria-current="page"]')?.dataset.program ?? null,
      status: document.getElementById('status').textContent,
      output: Array.from(window.crt16.output),
      title: document.title}));
    const pick = async (program) => {
      await page.click(`nav a[data-program="${program}"]`);
      await waiting(page);
      return shows();
    };
    const swap = await pick('extremaswap');
    const flip = await pick('arrayflip');
    const back = async (direction, expected) => {
      await page.evaluate((d) => window.history.go(d), direction);
      await page.waitForFunction((search) => window.location.search === search,
                                 {timeout: TIMEOUT_MS}, expected === null ? '' : expected.url);
      if (expected !== null) await waiting(page);
      return shows();
    };
    let now = await back(-1, swap);
    expect(now.current === 'extremaswap' && now.title === 'extremaswap — crt16',
           `Back shows ${now.current}, titled ${now.title}`);
    expectBytes(Buffer.from(now.output), Buffer.from(swap.output), 'the numbers after Back');
    now = await back(-1, null);
    expect(now.current === null && now.status === 'Pick a program.' && now.title === 'crt16',
           `the bare address shows ${now.current}: ${now.status}`);
    expect(now.output.length === 0 && !await page.evaluate(() => window.crt16.waiting),
           'a program still runs at the bare address');
    now = await back(1, swap);
    expectBytes(Buffer.from(now.output), Buffer.from(swap.output), 'the numbers after Forward');
    now = await back(1, flip);
    expect(now.current === 'arrayflip', `Forward shows ${now.current}`);
    expectBytes(Buffer.from(now.output), Buffer.from(flip.output), 'arrayflip\'s numbers');
  });
}

// chrome: what the page says and offers around a program.
function addChromeCases() {
  for (const program of PROGRAMS) {
    add('chrome', `${program}: the title names it, the page says a key ends it, and after the ` +
        'end Enter runs it again', async (context) => {
      const page = await openPage(context, `/index.html?program=${program}`);
      await waiting(page);
      expect(await page.title() === `${program} — crt16`, `the title is ${await page.title()}`);
      const hint = await page.$eval('#hint', (line) => line.textContent);
      expect(/key ends it/.test(hint), `while it waits the page says ${JSON.stringify(hint)}`);
      await page.keyboard.press('x');
      expect(await ended(page) === 0, 'the exit status is not 0');
      const after = await page.$eval('#hint', (line) => line.textContent);
      expect(after.includes('Enter or Space'), `after the end the page says ${JSON.stringify(after)}`);
      await page.keyboard.press('Enter');
      await waiting(page);
      expect(await page.evaluate(() => window.crt16.status) === null, 'it did not run again');
      expect(await page.evaluate(() => window.crt16.unread) === 0, 'the Enter reached the program');
    });
  }
  add('chrome', 'Space after the end runs it again; a key while it runs does not', async (context) => {
    const page = await openPage(context, '/index.html?program=arrayflip');
    await waiting(page);
    await page.keyboard.press('Space');
    expect(await ended(page) === 0, 'Space did not end it');
    await page.keyboard.press('Space');
    await waiting(page);
    await page.keyboard.press('q');
    expect(await ended(page) === 0, 'the second run did not end');
    await page.keyboard.press('q');
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(await page.evaluate(() => window.crt16.status) === 0, 'a letter ran it again');
  });
  add('chrome', '"Save picture" downloads rootplot\'s screen, the PNG display\'s picture',
      async (context) => {
        const dir = scratchDir();
        const downloads = await context.browser.createBrowserContext(
            {downloadBehavior: {policy: 'allow', downloadPath: dir}});
        try {
          const page = await openPage({...context, browserContext: downloads}, '/index.html?program=rootplot');
          await waiting(page);
          const saved = path.join(dir, 'rootplot.png');
          await page.click('#save');
          await within((async () => {
            while (!fs.existsSync(saved)) await new Promise((resolve) => setTimeout(resolve, 50));
          })(), 'the download');
          const png = decodePng(fs.readFileSync(saved));
          expect(png.width === WIDTH && png.height === HEIGHT, `the PNG is ${png.width}x${png.height}`);
          expectSamePicture(Buffer.from(png.rgba), nativeScreen().rgba, 'the saved picture');
          // After the end too, though the screen is no longer shown.
          await page.keyboard.press('q');
          await ended(page);
          expect(await page.$eval('#save', (button) => !button.hidden), 'no "Save picture" after the end');
        } finally {
          await downloads.close();
          fs.rmSync(dir, {recursive: true, force: true});
        }
      });
  add('chrome', 'the Fullscreen control makes the page fullscreen', async (context) => {
    const page = await openPage(context, '/index.html?program=rootplot');
    await waiting(page);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: TIMEOUT_MS});
    expect(await page.$eval('#fullscreen', (button) => button.textContent) === 'Leave fullscreen',
           'the control does not offer to leave');
  });
}

// offline: after one visit every program runs without the network.
function addOfflineCases() {
  add('offline', 'after one visit, a program not opened before runs with the network gone',
      async (context) => {
        const page = await openPage(context, '/index.html?program=extremaswap');
        await waiting(page);
        expect(await page.evaluate(() => window.crt16.offline) === true, 'the site is not kept');
        await page.keyboard.press('q');
        await ended(page);
        await page.setOfflineMode(true);
        await page.goto(`${context.url}/index.html?program=rootplot`);
        await page.waitForFunction(() => window.crt16 !== undefined, {timeout: TIMEOUT_MS});
        await waiting(page);
        expectSamePicture(await canvasPixels(page), nativeScreen().rgba, 'the screen offline');
        await page.keyboard.press('q');
        await ended(page);
        await page.click('nav a[data-program="signsplit"]');
        await waiting(page);
        expect((await output(page)).toString('utf8').includes('Новый массив:'),
               'signsplit did not run offline');
      });
  add('offline', 'the page is installable: its manifest and worker are what the browser wants',
      async (context) => {
        // Not in a context of its own: the browser installs nothing from one.
        const page = await openPage({...context, browserContext: context.browser.defaultBrowserContext()},
                                    '/index.html');
        expect(await page.evaluate(() => window.crt16.offline) === true, 'the site is not kept');
        const session = await page.createCDPSession();
        const {installabilityErrors} = await session.send('Page.getInstallabilityErrors');
        expect(installabilityErrors.length === 0,
               `the browser says: ${JSON.stringify(installabilityErrors)}`);
      });
}

// clock: ?at=SECONDS starts the clock at that second, as faketime does.
function addClockCases() {
  for (const [index, program] of TEXT_PROGRAMS.entries()) {
    const second = 1700000000 + 4321 * (index + 1);
    add('clock', `${program}?at=${second}: the numbers of the Linux program under faketime, the ` +
        'clock said fixed, the link shared', async (context) => {
      const page = await openPage(context, `/index.html?program=${program}&at=${second}`);
      await waiting(page);
      expectBytes(await output(page), Buffer.concat([CLEAR, nativeAtClock(program, second)]),
                  `the bytes written at second ${second}`);
      const clock = await page.$eval('#clock', (line) => line.textContent);
      expect(clock.includes('fixed') && clock.includes(String(second)),
             `the page says ${JSON.stringify(clock)}`);
      const link = await page.evaluate(() => window.crt16.shareLink);
      expect(link === `${context.url}/index.html?program=${program}&at=${second}`,
             `the shared link is ${link}`);
    });
  }
  add('clock', '"Share this run" gives a link that shows the same numbers', async (context) => {
    const page = await openPage(context, '/index.html?program=signsplit');
    await waiting(page);
    await page.click('#share');
    const link = await page.$eval('#share-link', (a) => (a.hidden ? null : a.href));
    expect(link !== null && /[?&]at=\d+/.test(link), `the link shown is ${link}`);
    const shared = await openPage(context, link.slice(context.url.length));
    await waiting(shared);
    expectBytes(await output(shared), await output(page), 'the shared run\'s bytes');
  });
}

// ---------------------------------------------------------------------------

async function main() {
  const missing = missingToolchain();
  if (missing.length > 0) {
    console.log(`skipped: this machine lacks ${missing.join(', ')}; ` +
                'scripts/deps.sh web installs them');
    return SKIPPED;
  }
  for (const [option, place] of [['site', 'index.html'], ['scripted', 'extremaswap.js']]) {
    if (!fs.existsSync(path.join(args[option], place))) {
      console.log(`not ok - ${path.join(args[option], place)} is missing: make web builds it`);
      return 1;
    }
  }
  addTextCases();
  addKeyCases();
  addScreenCases();
  addFailureCases();
  addRunCases();
  addPageCases();
  addBuildCases();
  addFitCases();
  addErrorCases();
  addHistoryCases();
  addChromeCases();
  addOfflineCases();
  addClockCases();
  const chosen = cases.filter((c) => args.group === undefined || c.group === args.group);
  if (chosen.length === 0) {
    console.log(`not ok - no cases in group ${args.group}`);
    return 1;
  }

  const server = await serve({'/': [args.site], '/scripted/': [args.scripted, args.site]});
  const browser = await launchBrowser();
  let failed = 0;
  try {
    for (const [index, testCase] of chosen.entries()) {
      // A browser context of its own for each case: no service worker,
      // cache or storage of another case is seen.
      const context = {browser, browserContext: await browser.createBrowserContext(),
                       url: server.url, pages: []};
      let problem = null;
      try {
        await testCase.body(context);
        const complaints = context.pages.flatMap((page) => page.problems);
        if (complaints.length > 0) problem = complaints.join('\n');
      } catch (error) {
        problem = error instanceof Failure ? error.message : error.stack;
      }
      for (const page of context.pages) if (!page.isClosed()) await page.close();
      await context.browserContext.close();
      const title = `${index + 1} - ${testCase.group}: ${testCase.name}`;
      if (problem === null) {
        console.log(`ok ${title}`);
      } else {
        failed++;
        console.log(`not ok ${title}\n${problem.replace(/^/gm, '  # ')}`);
      }
    }
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(`${chosen.length - failed} of ${chosen.length} passed`);
  return failed === 0 ? 0 : 1;
}

process.exitCode = await main();
