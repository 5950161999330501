// source: each program's Source view, its own file as text beside its run.
import fs from 'node:fs';
import path from 'node:path';

import {ROOT} from '../harness.mjs';
import {PHONE, PROGRAMS, TIMEOUT_MS, axeViolations, expect, expectBytes, openPage, output,
        waiting} from '../suite.mjs';

// The tree's file, which the page must show unchanged.
function treeSource(name) {
  return fs.readFileSync(path.join(ROOT, name, `${name}.cpp`), 'utf8');
}

// Waits for the view to show its lines (or say it cannot), then reads it:
// the text of each line, each line's number and link, the marked lines,
// and what the code is marked as.
async function sourceShown(page) {
  await page.waitForFunction(
      () => /lines of C\+\+|cannot/.test(document.getElementById('status').textContent),
      {timeout: TIMEOUT_MS});
  return page.evaluate(() => {
    const code = document.querySelector('#source-code > code');
    const lines = [...code.querySelectorAll(':scope > .line')];
    return {
      status: document.getElementById('status').textContent,
      title: document.title,
      search: window.location.search,
      hash: window.location.hash,
      shown: !document.getElementById('source').hidden,
      codeClass: code.className,
      codeLang: code.lang,
      text: lines.map((line) => line.querySelector('.text').textContent),
      numbers: lines.map((line) => [line.id, line.querySelector('a.number').textContent,
                                    line.querySelector('a.number').getAttribute('href')]),
      marked: lines.filter((line) => line.classList.contains('marked')).map((line) => line.id),
      current: [...code.querySelectorAll('[aria-current]')].map((link) => link.textContent),
      highlighted: code.querySelectorAll('span[class^="hljs-"]').length,
      russian: [...code.querySelectorAll('[lang="ru"]')].map((span) => span.textContent),
      running: window.crt16.waiting,
    };
  });
}

function expectFileShown(view, name, what) {
  const expected = treeSource(name).replace(/\n$/, '').split('\n');
  expect(view.shown && view.status === `The source of ${name}: ${name}/${name}.cpp, ` +
                                        `${expected.length} lines of C++.`,
         `${what}: the bar says ${JSON.stringify(view.status)}`);
  expect(view.codeClass === 'language-cpp' && view.codeLang === 'en',
         `${what}: the code is marked as ${view.codeClass} in ${view.codeLang}`);
  expect(view.text.length === expected.length,
         `${what}: ${view.text.length} lines shown, the file has ${expected.length}`);
  expected.forEach((line, index) => {
    expect(view.text[index] === line, `${what}: line ${index + 1} shows ` +
           `${JSON.stringify(view.text[index])}, not ${JSON.stringify(line)}`);
    const [id, number, href] = view.numbers[index];
    expect(id === `L${index + 1}` && number === String(index + 1) && href === `#L${index + 1}`,
           `${what}: line ${index + 1} is numbered ${number}, id ${id}, linked to ${href}`);
  });
}

// The text under the accessibility tree's code node, the lines' links
// left out, as a screen reader reads it.
async function accessibleCode(page) {
  const tree = await page.accessibility.snapshot({interestingOnly: false});
  const find = (node) => (node.role === 'code' ? node : (node.children || []).map(find).find(Boolean));
  const code = find(tree);
  if (code === undefined) return null;
  const texts = [];
  const walk = (node) => {
    if (node.role === 'link') return;
    if (node.role === 'StaticText') texts.push(node.name);
    else (node.children || []).forEach(walk);
  };
  walk(code);
  return texts.join('');
}

async function lineInBox(page, number) {
  return page.evaluate((n) => {
    const box = document.getElementById('source-code').getBoundingClientRect();
    const line = document.getElementById(`L${n}`).getBoundingClientRect();
    return line.top >= box.top && line.bottom <= box.bottom;
  }, number);
}

export function cases(add) {
  add('each program\'s source is its file, line by line, numbered, highlighted, ' +
      'as code in the accessibility tree, and no program runs', async (context) => {
    for (const name of PROGRAMS) {
      const page = await openPage(context, `/index.html?program=${name}&view=source`);
      const requested = [];
      page.on('request', (request) => requested.push(new URL(request.url()).pathname));
      const view = await sourceShown(page);
      expectFileShown(view, name, name);
      expect(view.title === `${name}.cpp — crt16`, `${name}: the title is ${view.title}`);
      expect(view.highlighted > 10, `${name}: ${view.highlighted} highlighted tokens`);
      const russian = treeSource(name).match(/"[^"]*[а-яА-Я][^"]*"/g) || [];
      expect(russian.every((string) => view.russian.some((part) => string.includes(part))) &&
             view.russian.length >= russian.length,
             `${name}: the Russian text marked lang="ru" is ${JSON.stringify(view.russian)}`);
      const spoken = await accessibleCode(page);
      expect(spoken === treeSource(name),
             `${name}: the accessibility tree's code reads ${JSON.stringify(spoken?.slice(0, 200))}`);
      expect(!view.running && await page.evaluate(() => window.crt16.status) === null &&
             !requested.some((file) => file.endsWith('.wasm')),
             `${name}: a program runs in the source view (${requested.join(' ')})`);
      await page.close();
    }
  });

  add('#L40 scrolls to and marks line 40; a line\'s link marks its line; Back and the run ' +
      'link return to the run with its numbers', async (context) => {
    const deep = await openPage(context, '/index.html?program=rootplot&view=source#L40',
                                {viewport: {width: 800, height: 500}});
    let view = await sourceShown(deep);
    expect(view.marked.join() === 'L40' && view.current.join() === '40',
           `#L40 marks ${view.marked} (aria-current on ${view.current})`);
    expect(await lineInBox(deep, 40) &&
           await deep.evaluate(() => document.getElementById('source-code').scrollTop) > 0,
           'line 40 is not scrolled into its box');
    expect(await deep.evaluate(() => document.activeElement.getAttribute('href')) === '#L40',
           'the keyboard\'s focus is not on line 40');
    // Opened alone, the source's run link starts a run at the run's address.
    await deep.click('#source-run');
    await deep.waitForFunction(() => window.location.search === '?program=rootplot' &&
                                     window.crt16.waiting, {timeout: TIMEOUT_MS});
    expect(await deep.evaluate(() => document.title) === 'rootplot — crt16', 'the run is not titled');
    await deep.close();

    const page = await openPage(context, '/index.html?program=extremaswap');
    await waiting(page);
    const numbers = await output(page);
    const runAddress = await page.evaluate(() => window.location.href);
    await page.click('#view-source');
    view = await sourceShown(page);
    expect(view.search === '?program=extremaswap&view=source' && !view.running,
           `the Source link shows ${view.search}, the program ${view.running ? 'still waits' : 'left'}`);
    expectFileShown(view, 'extremaswap', 'from the run');
    await page.click('#L12 a.number');
    view = await sourceShown(page);
    expect(view.hash === '#L12' && view.marked.join() === 'L12',
           `line 12's link gives ${view.hash}, marking ${view.marked}`);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    view = await sourceShown(page);
    expect(view.hash === '#L13' && view.marked.join() === 'L13',
           `Tab and Enter from line 12 give ${view.hash}, marking ${view.marked}`);

    const backTo = async (direction, search) => {
      await page.evaluate((d) => window.history.go(d), direction);
      await page.waitForFunction((s) => window.location.search === s, {timeout: TIMEOUT_MS}, search);
    };
    await backTo(-1, '?program=extremaswap');
    await waiting(page);
    expect(await page.evaluate(() => window.location.href) === runAddress &&
           await page.evaluate(() => document.getElementById('source').hidden),
           'Back from the source does not show the run\'s address alone');
    expectBytes(await output(page), numbers, 'the numbers after Back');
    await backTo(1, '?program=extremaswap&view=source');
    view = await sourceShown(page);
    expect(view.hash === '#L13' && view.marked.join() === 'L13',
           `Forward shows ${view.hash}, marking ${view.marked}`);
    await page.click('#source-run');
    await page.waitForFunction(() => window.location.search === '?program=extremaswap',
                               {timeout: TIMEOUT_MS});
    await waiting(page);
    expectBytes(await output(page), numbers, 'the numbers after the run link');
  });

  add('desktop and phone: axe finds no WCAG 2.1 A or AA violation, the page never scrolls ' +
      'sideways, the code scrolls in its box', async (context) => {
    for (const [what, viewport] of [['1280×800', {width: 1280, height: 800}], ['390×844', PHONE]]) {
      const page = await openPage(context, '/index.html?program=rootplot&view=source#L42', {viewport});
      await sourceShown(page);
      const violations = await axeViolations(page);
      expect(violations.length === 0, `${what}: axe-core found:\n    ${violations.join('\n    ')}`);
      const widths = await page.evaluate(() => {
        const box = document.getElementById('source-code');
        return {page: document.documentElement.scrollWidth, window: window.innerWidth,
                box: box.clientWidth, code: box.scrollWidth};
      });
      expect(widths.page <= widths.window, `${what}: the page is ${widths.page} px wide`);
      if (viewport === PHONE) {
        expect(widths.code > widths.box && await lineInBox(page, 42),
               `${what}: the code (${widths.code} px) does not scroll in its box (${widths.box} px)`);
      }
      await page.close();
    }
  });

  add('with forced colours the marked line is framed; a source left for a run before its file ' +
      'came says nothing; a view the page has not is said, and nothing runs', async (context) => {
    const page = await openPage(context, '/index.html?program=rootplot&view=source#L20');
    const session = await page.createCDPSession();
    await session.send('Emulation.setEmulatedMedia', {features: [{name: 'forced-colors', value: 'active'}]});
    await sourceShown(page);
    const frame = await page.evaluate(() => getComputedStyle(document.getElementById('L20')).outlineStyle);
    expect(frame === 'solid', `with forced colours line 20 is framed ${frame}`);
    // Left for a run before its file came, the source says nothing of it.
    const slow = await openPage(context, '/index.html', {before: () => {
      const fetched = window.fetch;
      window.fetch = (what, ...rest) => (String(what).endsWith('.cpp')
        ? new Promise((resolve) => setTimeout(() => resolve(fetched(what, ...rest)), 500))
        : fetched(what, ...rest));
    }});
    await slow.evaluate(() => {
      window.history.pushState(null, '', '?program=signsplit&view=source');
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    await slow.click('nav a[data-program="arrayflip"]');
    await waiting(slow);
    await new Promise((resolve) => setTimeout(resolve, 700));
    const bar = await slow.evaluate(() => document.getElementById('status').textContent);
    expect(bar === 'arrayflip is running.' &&
           await slow.evaluate(() => document.getElementById('source').hidden),
           `the source left for a run says ${JSON.stringify(bar)}`);
    const other = await openPage(context, '/index.html?program=rootplot&view=sauce');
    const said = await other.evaluate(() => document.getElementById('status').textContent);
    expect(said === 'There is no view "sauce" of a program: view= takes source.' &&
           await other.evaluate(() => window.crt16.status === null && !window.crt16.waiting),
           `view=sauce gives ${JSON.stringify(said)}`);
  });

  add('after one visit, the source shows with the network gone; without the highlighter ' +
      'it is plain text, without its file the bar says why', async (context) => {
    const page = await openPage(context, '/index.html?program=extremaswap');
    await waiting(page);
    expect(await page.evaluate(() => window.crt16.offline) === true, 'the site is not kept');
    await page.setOfflineMode(true);
    await page.goto(`${context.url}/index.html?program=signsplit&view=source`);
    const view = await sourceShown(page);
    expectFileShown(view, 'signsplit', 'offline');
    expect(view.highlighted > 10, `offline: ${view.highlighted} highlighted tokens`);

    const missing = {status: 404, body: ''};
    const plain = await openPage(context, '/index.html?program=arrayflip&view=source',
                                 {files: (file) => (file === 'highlight.js' ? missing : undefined),
                                  allowErrors: true});
    const shown = await sourceShown(plain);
    expectFileShown(shown, 'arrayflip', 'without the highlighter');
    expect(shown.highlighted === 0, `without the highlighter: ${shown.highlighted} tokens`);
    const none = await openPage(context, '/index.html?program=arrayflip&view=source',
                                {files: (file) => (file === 'arrayflip.cpp' ? missing : undefined),
                                 allowErrors: true});
    const said = (await sourceShown(none)).status;
    expect(said === 'arrayflip.cpp cannot be loaded: the server answered 404 Not Found.',
           `without the file the bar says ${JSON.stringify(said)}`);
  });
}
