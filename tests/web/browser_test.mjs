// The browser suite: the programs of the browser build in headless
// chromium, held to what the Linux programs do, a table of cases per group.
//
//   node tests/web/browser_test.mjs --site DIR --scripted DIR --bin DIR
//       --rootplot-under-test FILE --cases FILE --web-build DIR
//       --native-build DIR [--group NAME]
//
// --site is the browser build's site, --scripted its array programs built
// with the scripted generator, --bin the Linux build's programs,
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

import {SKIPPED, decodePng, launchBrowser, missingToolchain, serve} from './harness.mjs';

const {values: args} = parseArgs({
  options: {
    'site': {type: 'string'},
    'scripted': {type: 'string'},
    'bin': {type: 'string'},
    'rootplot-under-test': {type: 'string'},
    'cases': {type: 'string'},
    'web-build': {type: 'string'},
    'native-build': {type: 'string'},
    'group': {type: 'string'},
  },
});

const PROGRAMS = ['extremaswap', 'arrayflip', 'signsplit', 'rootplot'];
const CLEAR = Buffer.from('\x1b[H\x1b[2J');
const PROMPT = 'Нажмите любую клавишу';
const WIDTH = 640;
const HEIGHT = 480;
// No wait here comes near it unless something is wrong.
const TIMEOUT_MS = 10000;
// Longer than a terminal key's longest timeout (500 ms inside a sequence).
const SETTLE_MS = 700;

// ---------------------------------------------------------------------------
// Checks.

class Failure extends Error {}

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

// Opens path on the test server.  options: viewport; driver, the bytes served
// as EGAVGA.BGI (null: none); clock, to set Date.now from the test.
async function openPage(context, where, options = {}) {
  const page = await context.browserContext.newPage();
  context.pages.push(page);
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    const missingDriver = options.driver === null && message.text().includes('404');
    if (message.type() === 'error' && !missingDriver)
      page.problems.push(`console error: ${message.text()}`);
  });
  await page.setViewport(options.viewport || {width: 1280, height: 1024});
  if (options.driver !== undefined) {
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (!request.url().endsWith('/EGAVGA.BGI')) return request.continue();
      if (options.driver === null) return request.respond({status: 404, body: ''});
      return request.respond({status: 200, contentType: 'application/octet-stream',
                              body: options.driver});
    });
  }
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
  for (const program of ['extremaswap', 'arrayflip', 'signsplit']) {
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
      for (const page of context.pages) await page.close();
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
