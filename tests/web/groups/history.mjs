// history: Back and Forward show what the address names.
import {TIMEOUT_MS, expect, expectBytes, openPage, output, waiting} from '../suite.mjs';

export function cases(add) {
  add('Back and Forward show the program the address names, with the same numbers, ' +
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
  add('a reload draws new numbers unless the address fixes the clock', async (context) => {
    for (const [address, same] of [['/index.html?program=arrayflip', false],
                                   ['/index.html?program=arrayflip&at=1766563200', true]]) {
      const page = await openPage(context, address);
      await waiting(page);
      const first = await output(page);
      // The clock moves on to another second.
      await new Promise((resolve) => setTimeout(resolve, 1100));
      await page.reload();
      await page.waitForFunction(() => window.crt16 !== undefined, {timeout: TIMEOUT_MS});
      await waiting(page);
      const again = await output(page);
      expect(first.equals(again) === same,
             `${address}: a reload shows ${same ? 'other' : 'the same'} numbers`);
      const clock = await page.$eval('#clock', (line) => line.textContent);
      expect((clock !== '') === same, `${address}: after the reload the bar says ${JSON.stringify(clock)}`);
    }
  });
}
