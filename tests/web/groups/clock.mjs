// clock: ?at=SECONDS starts the clock at that second, as faketime does.
import {CLEAR, TEXT_PROGRAMS, expect, expectBytes, nativeAtClock, openPage, output,
        waiting} from '../suite.mjs';

export function cases(add) {
  for (const [index, program] of TEXT_PROGRAMS.entries()) {
    const second = 1700000000 + 4321 * (index + 1);
    add(`${program}?at=${second}: the numbers of the Linux program under faketime, the ` +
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
  add('"Share this run" gives a link that shows the same numbers', async (context) => {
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
