// chrome: what the page says and offers around a program.
import fs from 'node:fs';
import path from 'node:path';

import {decodePng} from '../harness.mjs';
import {HEIGHT, PROGRAMS, TIMEOUT_MS, WIDTH, ended, expect, expectSamePicture, nativeScreen,
        openPage, scratchDir, waiting, within} from '../suite.mjs';

export function cases(add) {
  for (const program of PROGRAMS) {
    add(`${program}: the title names it, the page says a key ends it, and after the ` +
        'end Enter runs it again', async (context) => {
      const page = await openPage(context, `/index.html?program=${program}`);
      await waiting(page);
      expect(await page.title() === `${program} — crt16`, `the title is ${await page.title()}`);
      const hint = await page.$eval('#hint', (line) => line.textContent);
      expect(/key ends it/.test(hint), `while it waits the page says ${JSON.stringify(hint)}`);
      await page.keyboard.press('x');
      expect(await ended(page) === 0, 'the exit status is not 0');
      const after = await page.$eval('#hint', (line) => line.textContent);
      expect(after.includes('Enter or Space'), `after the end the page says ${JSON.stringify(after)}`);
      await page.keyboard.press('Enter');
      await waiting(page);
      expect(await page.evaluate(() => window.crt16.status) === null, 'it did not run again');
      expect(await page.evaluate(() => window.crt16.unread) === 0, 'the Enter reached the program');
    });
  }
  add('Space after the end runs it again; a key while it runs does not', async (context) => {
    const page = await openPage(context, '/index.html?program=arrayflip');
    await waiting(page);
    await page.keyboard.press('Space');
    expect(await ended(page) === 0, 'Space did not end it');
    await page.keyboard.press('Space');
    await waiting(page);
    await page.keyboard.press('q');
    expect(await ended(page) === 0, 'the second run did not end');
    await page.keyboard.press('q');
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(await page.evaluate(() => window.crt16.status) === 0, 'a letter ran it again');
  });
  add('"Save picture" downloads rootplot\'s screen, the PNG display\'s picture',
      async (context) => {
        const dir = scratchDir();
        const downloads = await context.browser.createBrowserContext(
            {downloadBehavior: {policy: 'allow', downloadPath: dir}});
        try {
          const page = await openPage({...context, browserContext: downloads}, '/index.html?program=rootplot');
          await waiting(page);
          const saved = path.join(dir, 'rootplot.png');
          await page.click('#save');
          await within((async () => {
            while (!fs.existsSync(saved)) await new Promise((resolve) => setTimeout(resolve, 50));
          })(), 'the download');
          const png = decodePng(fs.readFileSync(saved));
          expect(png.width === WIDTH && png.height === HEIGHT, `the PNG is ${png.width}x${png.height}`);
          expectSamePicture(Buffer.from(png.rgba), nativeScreen().rgba, 'the saved picture');
          // After the end too, though the screen is no longer shown.
          await page.keyboard.press('q');
          await ended(page);
          expect(await page.$eval('#save', (button) => !button.hidden), 'no "Save picture" after the end');
        } finally {
          await downloads.close();
          fs.rmSync(dir, {recursive: true, force: true});
        }
      });
  add('the Fullscreen control makes the page fullscreen', async (context) => {
    const page = await openPage(context, '/index.html?program=rootplot');
    await waiting(page);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: TIMEOUT_MS});
    // The control changes on the fullscreenchange event, which the browser
    // fires at its next frame, after fullscreenElement is set.
    const offered = await page.waitForFunction(
        () => document.getElementById('fullscreen').textContent === 'Leave fullscreen',
        {timeout: 2000}).then(() => true, () => false);
    expect(offered, 'the control does not offer to leave');
  });
}
