// failures: rootplot without a usable driver file says what the Linux one
// says, in the terminal, and ends with status 1 on a key.
import {ended, expect, expectBytes, expectTerminalShows, nativeFailure, openPage, output, shown,
        waiting} from '../suite.mjs';

const DRIVERS = [
  {name: 'no driver file', driver: null, text: 'Device driver file not found (EGAVGA.BGI)'},
  {name: 'a file that is not a driver', driver: Buffer.from('not a driver'),
   text: 'Invalid device driver file (EGAVGA.BGI)'},
  {name: 'an empty driver file', driver: Buffer.alloc(0),
   text: 'Invalid device driver file (EGAVGA.BGI)'},
  {name: 'a driver file far too large', driver: Buffer.alloc(1 << 20),
   text: 'Not enough memory to load driver'},
];

export function cases(add) {
  for (const row of DRIVERS) {
    add(`${row.name}: the Linux text, status 1`, async (context) => {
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
