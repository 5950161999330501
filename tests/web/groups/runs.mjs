// runs: the exit status, running again, and new numbers once the clock
// has moved on, as the Linux programs draw them at the same second.
import {CLEAR, TEXT_PROGRAMS, ended, expect, expectBytes, nativeAtClock, openPage, output, run,
        waiting} from '../suite.mjs';

const CLOCK = 1700000000;

export function cases(add) {
  for (const program of TEXT_PROGRAMS) {
    add(`${program}: a second run draws new numbers once the clock has moved on, ` +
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
  add('the page says how a program ended and offers to run it again', async (context) => {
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
  add('run() gives a Promise of the exit status, and null for a run left for another',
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
