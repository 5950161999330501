// text: each row of the array programs' table, with the scripted generator,
// byte for byte as the Linux tests expect, and as a terminal shows it.
import {CLEAR, args, ended, expect, expectBytes, expectTerminalShows, openPage, output, run,
        runNative, waiting} from '../suite.mjs';

export function cases(add) {
  const table = JSON.parse(runNative([args.cases]).stdout.toString('utf8'));
  for (const row of table) {
    add(`${row.program}, ${row.name}: the text of the Linux tests, cleared screen first`,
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
