// access: the page for people who listen to it or use only a keyboard.  The
// programs' text in the accessibility tree as Russian, in reading order and
// announced as written; rootplot's screen an image named by its caption and
// described in the words of CRT16_DISPLAY=describe; every control reached
// with Tab and worked with Enter or Space, the focus always seen; axe-core's
// WCAG 2.1 A and AA rules in every state of the page, at a desktop's size
// and a phone's; usable at 200 % zoom and with forced colours.
import path from 'node:path';

import {PHONE, PROGRAMS, PROMPT, TEXT_PROGRAMS, TIMEOUT_MS, args, axeViolations, ended, expect,
        openPage, runNative, terminalScreen, waiting} from '../suite.mjs';

const DESKTOP = {width: 1280, height: 800};
const CAPTION = 'Graphics for function: y=sqrt(x) 0<x<10';

// The first node of the accessibility tree for which test says yes.
function findNode(node, test) {
  if (node === null || node === undefined) return null;
  if (test(node)) return node;
  for (const child of node.children || []) {
    const found = findNode(child, test);
    if (found !== null) return found;
  }
  return null;
}

// The texts under a node of the tree, in its order.
function texts(node, out = []) {
  if (node.role === 'StaticText') out.push(node.name);
  else for (const child of node.children || []) texts(child, out);
  return out;
}

const tree = (page) => page.accessibility.snapshot({interestingOnly: false});

// Records each line the transcript is given, as it is given, from the
// page's first moment: what its live region announces.
function recordAnnounced() {
  window.crt16Announced = [];
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) window.crt16Announced.push(node.innerText);
      }
    }).observe(document.getElementById('transcript'), {childList: true});
  });
}

// The element that has the focus: where it is, whether it is seen (the
// terminal widget's box for its input element, out of sight by design),
// and how it is marked (its own outline or, inside the stage, the
// stage's).
function focusedElement() {
  const at = document.activeElement;
  if (at === null || at === document.body) return null;
  const box = (at.closest('#terminal') || at).getBoundingClientRect();
  const style = getComputedStyle(at.closest('#stage') || at);
  return {
    what: at.id || at.textContent.trim() || at.className || at.tagName,
    width: box.width, height: box.height,
    inside: box.bottom > 0 && box.right > 0 && box.top < window.innerHeight &&
            box.left < window.innerWidth,
    outline: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
    hidden: getComputedStyle(at).visibility === 'hidden' || at.closest('[hidden]') !== null,
  };
}

// Every control the page offers now: its links and the buttons shown.
const controls = (page) => page.evaluate(() => [...document.querySelectorAll('a[href], button')]
    .filter((element) => element.offsetWidth > 0 && element.offsetHeight > 0)
    .map((element) => element.id || element.textContent.trim()));

// Presses Tab until the focus comes back round, checking that it is seen
// wherever it is; returns what it went through.
async function tabRound(page) {
  const seen = [];
  for (let i = 0; i < 30; i++) {
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(focusedElement);
    if (focused === null) continue;  // past the page's last element
    expect(focused.width >= 8 && focused.height >= 8 && !focused.hidden && focused.inside,
           `the focus is on ${focused.what}, ${focused.width}x${focused.height} pixels, ` +
           `${focused.hidden ? 'hidden' : focused.inside ? 'in view' : 'out of view'}`);
    expect(focused.outline, `the focus on ${focused.what} is not marked`);
    if (seen.includes(focused.what)) return seen;
    seen.push(focused.what);
  }
  throw new Error(`Tab went through ${seen.join(', ')} and did not come round`);
}

// The states of the page: each opened on a page of its own, with the
// options for openPage, then brought to the state.
const STATES = [
  {name: 'the picker', where: '/index.html', reach: async () => {}},
  ...PROGRAMS.flatMap((program) => [
    // As soon as the page is there, while the program loads and starts.
    {name: `${program} running`, where: `/index.html?program=${program}`, reach: async () => {}},
    {name: `${program} waiting`, where: `/index.html?program=${program}`, reach: waiting},
    {name: `${program} ended`, where: `/index.html?program=${program}`, reach: async (page) => {
      await waiting(page);
      await page.keyboard.press('q');
      await ended(page);
    }},
  ]),
  {name: 'rootplot without its driver file', where: '/index.html?program=rootplot',
   options: {driver: null}, reach: waiting},
  {name: 'a program that cannot start', where: '/index.html?program=signsplit',
   options: {files: (file) => (file === 'signsplit.wasm' ? {status: 404, body: ''} : undefined),
             allowErrors: true},
   reach: (page) => page.waitForFunction(() => window.crt16.error !== null, {timeout: TIMEOUT_MS})},
];

export function cases(add) {
  for (const program of TEXT_PROGRAMS) {
    add(`${program}: its text is in the tree in reading order, as Russian, each line announced ` +
        'once as written', async (context) => {
      const page = await openPage(context, `/index.html?program=${program}`,
                                  {viewport: DESKTOP, before: recordAnnounced});
      await waiting(page);
      // As a screen reader reads them: runs of spaces as one.
      const read = (line) => line.trim().replace(/\s+/g, ' ');
      const shown = (await terminalScreen(page)).lines.map(read).filter((line) => line !== '');
      expect(shown.length >= 3 && shown[shown.length - 1] === PROMPT,
             `the terminal shows ${JSON.stringify(shown)}`);
      const region = findNode(await tree(page), (node) => node.role === 'log');
      expect(region !== null, 'no log region in the tree');
      const heard = texts(region);
      expect(JSON.stringify(heard) === JSON.stringify(shown),
             `the tree holds ${JSON.stringify(heard)}, the terminal shows ${JSON.stringify(shown)}`);
      const box = await page.$eval('#transcript', (element) => ({
        lang: element.lang, role: element.getAttribute('role'),
        live: getComputedStyle(element).position, width: element.getBoundingClientRect().width,
        polite: element.getAttribute('aria-live') === null ||
                element.getAttribute('aria-live') === 'polite',
      }));
      expect(box.lang === 'ru' && box.role === 'log' && box.polite,
             `the region is ${JSON.stringify(box)}`);
      expect(box.width <= 1, 'the text is shown twice: the region is in sight');
      // Each batch one announcement, its lines in order.
      const announced = (await page.evaluate(() => window.crt16Announced))
          .flatMap((batch) => batch.split('\n')).map(read);
      expect(JSON.stringify(announced) === JSON.stringify(shown),
             `the region was given ${JSON.stringify(announced)}`);
      // Nothing else in the tree says the program's text a second time.
      const everything = texts(await tree(page));
      expect(everything.filter((text) => text === PROMPT).length === 1,
             'the prompt is in the tree more than once');
      // The finished run keeps its text there.
      await page.keyboard.press('q');
      expect(await ended(page) === 0, 'the exit status is not 0');
      const kept = texts(findNode(await tree(page), (node) => node.role === 'log'));
      expect(JSON.stringify(kept) === JSON.stringify(shown),
             `after the end the tree holds ${JSON.stringify(kept)}`);
    });
  }

  add('rootplot: its screen is an image named by its caption, described in the words of ' +
      'CRT16_DISPLAY=describe, and the keys typed on it are the program\'s', async (context) => {
    const native = runNative([path.join(args.bin, 'rootplot')], {env: {CRT16_DISPLAY: 'describe'}});
    expect(native.status === 0, `rootplot with the describe display ended with ${native.status}`);
    const words = native.stdout.toString('utf8').split('\r\n').filter((line) => line !== '');
    expect(words.some((line) => line.startsWith('793 yellow points in a curve rising from ' +
                                                 '(10, 240) to (639, 39)')),
           `the describe display says ${JSON.stringify(words)}`);
    const page = await openPage(context, '/index.html?program=rootplot', {viewport: DESKTOP});
    await waiting(page);
    const image = findNode(await tree(page), (node) => node.role === 'image');
    expect(image !== null, 'no image in the tree');
    expect(image.name === CAPTION, `the image is named ${JSON.stringify(image.name)}`);
    expect(image.description === words.join(' '),
           `the image is described as ${JSON.stringify(image.description)}, not as ` +
           `${JSON.stringify(words.join(' '))}`);
    // The yellow points counted on the canvas itself.
    const yellow = await page.evaluate(() => {
      const screen = window.crt16.screen;
      const {data} = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height);
      let count = 0;
      for (let i = 0; i < data.length; i += 4)
        if (data[i] === 0xff && data[i + 1] === 0xff && data[i + 2] === 0x55) count++;
      return count;
    });
    expect(image.description.includes(`${yellow} yellow points`),
           `the canvas has ${yellow} yellow pixels, the words say otherwise`);
    const focused = await page.evaluate(focusedElement);
    expect(focused !== null && focused.what === 'screen' && focused.outline,
           `the focus is on ${JSON.stringify(focused)}, not on the marked screen`);
    await page.keyboard.press('Tab');
    expect(await ended(page) === 0, 'Tab on the screen did not end rootplot');
    expect(await page.evaluate(() => window.crt16.unread) === 0, 'bytes of the key were left');
  });

  for (const program of PROGRAMS) {
    add(`${program}: while it waits Tab is its key; after its end Tab goes round every ` +
        'control, the focus seen, and Enter or Space works each', async (context) => {
      const page = await openPage(context, `/index.html?program=${program}`, {viewport: DESKTOP});
      await waiting(page);
      const hint = await page.$eval('#hint', (line) => line.textContent);
      expect(/every key/.test(hint) && /Tab/.test(hint), `while it waits the bar says ${hint}`);
      await page.keyboard.press('Tab');
      expect(await ended(page) === 0, 'Tab did not end it');
      const round = await tabRound(page);
      for (const control of await controls(page)) {
        expect(round.includes(control), `Tab went round ${round.join(', ')}, not to ${control}`);
      }
      // Shift+Tab goes back the same way.
      const here = (await page.evaluate(focusedElement)).what;
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      const back = (await page.evaluate(focusedElement)).what;
      expect(back === round[(round.indexOf(here) + round.length - 1) % round.length],
             `Shift+Tab went from ${here} to ${back}`);
      // Each kind of control from the keyboard: a button with Space, Run
      // again with Enter, a program's link with Enter.
      await page.focus('#share');
      await page.keyboard.press('Space');
      expect(await page.$eval('#share-link', (link) => !link.hidden), 'Space on Share did nothing');
      await page.focus('#again');
      await page.keyboard.press('Enter');
      await waiting(page);
      await page.keyboard.press('q');
      await ended(page);
      const other = program === 'arrayflip' ? 'signsplit' : 'arrayflip';
      await page.focus(`nav a[data-program="${other}"]`);
      await page.keyboard.press('Enter');
      await waiting(page);
      expect(page.url().endsWith(`?program=${other}`), `Enter on the link went to ${page.url()}`);
    });
  }

  for (const [size, viewport] of [['1280x800', DESKTOP], ['390x844', PHONE]]) {
    for (const state of STATES) {
      add(`axe-core: no WCAG 2.1 A or AA violation in ${state.name} at ${size}`, async (context) => {
        const page = await openPage(context, state.where, {viewport, ...state.options});
        await state.reach(page);
        const violations = await axeViolations(page);
        expect(violations.length === 0, `axe-core found:\n    ${violations.join('\n    ')}`);
      });
    }
  }

  for (const [what, setUp] of [
    ['with forced colours', async (page) => {
      const session = await page.createCDPSession();
      await session.send('Emulation.setEmulatedMedia',
                         {features: [{name: 'forced-colors', value: 'active'}]});
      expect(await page.evaluate(() => matchMedia('(forced-colors: active)').matches),
             'forced colours are not on');
    }],
    // 200 % of a 1280x800 window: half the CSS pixels, each two device
    // pixels wide.
    ['at 200 % zoom', (page) => page.setViewport({width: 640, height: 400, deviceScaleFactor: 2})],
  ]) {
    for (const program of ['extremaswap', 'rootplot']) {
      add(`${program} ${what}: every control seen, reached and worked from the keyboard, ` +
          'nothing wider than the window', async (context) => {
        const page = await openPage(context, `/index.html?program=${program}`,
                                    {viewport: DESKTOP});
        await setUp(page);
        await waiting(page);
        await page.keyboard.press('q');
        await ended(page);
        const wide = await page.evaluate(() => document.documentElement.scrollWidth - innerWidth);
        expect(wide <= 0, `the page is ${wide} pixels wider than the window`);
        const round = await tabRound(page);
        for (const control of await controls(page)) {
          expect(round.includes(control), `Tab went round ${round.join(', ')}, not to ${control}`);
        }
        await page.focus('#again');
        await page.keyboard.press('Enter');
        await waiting(page);
        expect(await page.evaluate(() => window.crt16.status) === null, 'Run again did not run it');
      });
    }
  }
}
