// clock: ?at=SECONDS starts the clock at that second, as faketime does.
import {CLEAR, TEXT_PROGRAMS, TIMEOUT_MS, expect, expectBytes, nativeAtClock, openPage, output,
        waiting} from '../suite.mjs';

// Addresses whose at= names no second a program's clock can start at, and
// a word of the reason the bar gives.
const NOT_TIMES = [
  ['', 'empty'], ['0x10', 'decimal'], ['ten', 'decimal'], ['1e13', '2038'],
  ['99999999999999', '2038'], ['-1e13', '2038'], ['1e300', '2038'], ['2147483648', '2038'],
];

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
  // Before 1970 the second is floored, as the C library's clock is.
  for (const second of [-1, -100, -86401]) {
    add(`arrayflip?at=${second}: the numbers of the Linux program at that second`,
        async (context) => {
          const page = await openPage(context, `/index.html?program=arrayflip&at=${second}`);
          await waiting(page);
          expectBytes(await output(page), Buffer.concat([CLEAR, nativeAtClock('arrayflip', second)]),
                      `the bytes written at second ${second}`);
        });
  }
  add('an at= that is not a second of the programs\' clock: the bar says why, nothing runs',
      async (context) => {
        const page = await openPage(context, '/index.html');
        for (const [given, reason] of NOT_TIMES) {
          await page.goto(`${context.url}/index.html?program=signsplit&at=${given}`);
          await page.waitForFunction(() => window.crt16 !== undefined, {timeout: TIMEOUT_MS});
          const shows = await page.evaluate(() => ({
            status: document.getElementById('status').textContent,
            clock: document.getElementById('clock').textContent,
            running: window.crt16.output.length > 0 || document.querySelector('#terminal .xterm') !== null,
          }));
          expect(shows.status.startsWith(`"${given}" is not a time: `) && shows.status.includes(reason),
                 `at=${given}: the bar says ${JSON.stringify(shows.status)}`);
          expect(!shows.running && shows.clock === '', `at=${given}: a program runs`);
        }
        const refused = await page.evaluate(() => window.crt16.run('signsplit', {at: 1e13})
            .then(() => 'ran', (error) => error.message));
        expect(refused.includes('is not a time'), `run() with at 1e13 gave ${refused}`);
      });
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
