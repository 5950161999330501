// errors: a program that cannot start says which file and why, never an
// exit status.
import fs from 'node:fs';
import path from 'node:path';

import {PROMPT, TIMEOUT_MS, args, ended, expect, openPage, waiting, within} from '../suite.mjs';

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

export function cases(add) {
  for (const row of BAD_FILES) {
    add(`${row.name}: the page names the file and the reason`, async (context) => {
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
      // "Share this run" shares the program's address, saying why.
      await page.click('#share');
      await page.waitForFunction(() => document.getElementById('hint').textContent !== '',
                                 {timeout: TIMEOUT_MS});
      const shared = await page.evaluate(() => ({
        link: document.getElementById('share-link').hidden ? null
                                                          : document.getElementById('share-link').href,
        hint: document.getElementById('hint').textContent}));
      expect(shared.link === `${context.url}/index.html?program=${program}` &&
                 shared.hint.startsWith('This run could not start'),
             `shared ${shared.link}, saying ${JSON.stringify(shared.hint)}`);
    });
  }
  add('without WebAssembly the page says so', async (context) => {
    const page = await openPage(context, '/index.html', {
      allowErrors: true,
      before: () => {
        delete window.WebAssembly;
      }});
    await expectCannotStart(page, 'arrayflip', ['WebAssembly']);
  });
  add('offline, a program never loaded: the page names the file and says it is offline',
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
  // The terminal widget's script, missing or cut: the programs run on, and
  // a key still ends each.
  for (const [what, serve, says] of [['missing', () => ({status: 404, body: ''}), '404'],
                                     ['cut short', () => ({status: 200, body: half('xterm.js')}),
                                      'cut short']]) {
    add(`xterm.js ${what}: the bar names it and why, "Run again", and a key ends the program`,
        async (context) => {
          for (const program of ['extremaswap', 'rootplot']) {
            const page = await openPage(context, `/index.html?program=${program}`, {
              allowErrors: true, files: (file) => (file === 'xterm.js' ? serve() : undefined)});
            await waiting(page);
            if (program === 'extremaswap') {
              const bar = await page.evaluate(() => ({
                said: document.getElementById('status').textContent,
                again: !document.getElementById('again').hidden}));
              expect(bar.said.startsWith('xterm.js cannot ') && bar.said.includes(says) && bar.again,
                     `${program}: the bar says ${JSON.stringify(bar.said)}` +
                     (bar.again ? '' : ', with no "Run again"'));
            }
            await page.keyboard.press('Enter');
            const status = await within(ended(page), `${program}'s end`);
            expect(status === 0, `${program} ended with ${status}`);
          }
        });
  }
  // The terminal widget's script stalled, neither served nor refused: the
  // program starts without it, its screen reaches the transcript a screen
  // reader announces, and a key ends it.
  add('xterm.js stalled: the program starts without it, its text reaches the transcript and a key ends it',
      async (context) => {
        const page = await openPage(context, '/index.html?program=extremaswap', {
          allowErrors: true, stalls: true, files: (file) => (file === 'xterm.js' ? null : undefined)});
        await waiting(page);
        const heard = await page.$eval('#transcript', (element) => element.textContent);
        expect(heard.includes(PROMPT), `the transcript holds ${JSON.stringify(heard)}`);
        await page.keyboard.press('Enter');
        const status = await within(ended(page), 'the end');
        expect(status === 0, `extremaswap ended with ${status}`);
      });
  // rootplot's script holds the page's first paint back until the program
  // starts, but not for long: stalled, the page is painted without it.
  add('rootplot.js stalled: the page is painted all the same, within a second', async (context) => {
    const page = await openPage(context, '/index.html?program=rootplot', {
      allowErrors: true, stalls: true, files: (file) => (file === 'rootplot.js' ? null : undefined)});
    const painted = await page.waitForFunction(
        () => performance.getEntriesByType('paint').length > 0, {timeout: 1000}).then(() => true,
                                                                                      () => false);
    expect(painted, 'nothing was painted a second after rootplot.js was asked for');
  });
  // The page's own script, missing or cut: the bar says so, and "Run
  // again" loads the page again.
  for (const [what, serve, says] of [
    ['missing', () => ({status: 404, body: ''}), 'page.js cannot be loaded: the server answered 404'],
    ['cut short', () => ({status: 200, body: half('page.js')}),
     'page.js cannot run: it is damaged or cut short']]) {
    add(`page.js ${what}: the bar says so and offers "Run again"`, async (context) => {
      const page = await context.browserContext.newPage();
      context.pages.push(page);
      page.problems = [];
      let served = 0;
      await page.setRequestInterception(true);
      page.on('request', (request) => {
        // Bad for the script and the page's second look at it, then back.
        if (!request.url().endsWith('/page.js') || served++ > 1) return request.continue();
        const {status, body} = serve();
        return request.respond({status, body, contentType: 'text/javascript'});
      });
      await page.goto(`${context.url}/index.html?program=signsplit`);
      await page.waitForFunction(() => !document.getElementById('again').hidden, {timeout: TIMEOUT_MS});
      const said = await page.$eval('#status', (line) => line.textContent);
      expect(said.startsWith(says), `the bar says ${JSON.stringify(said)}`);
      // The file is back: "Run again" runs the program.
      await page.click('#again');
      await page.waitForFunction(() => window.crt16 !== undefined && window.crt16.waiting,
                                 {timeout: TIMEOUT_MS});
    });
  }
}
