// offline: after one visit every program runs without the network.
import {TIMEOUT_MS, canvasPixels, ended, expect, expectSamePicture, nativeScreen, openPage, output,
        waiting} from '../suite.mjs';

export function cases(add) {
  add('after one visit, a program not opened before runs with the network gone',
      async (context) => {
        const page = await openPage(context, '/index.html?program=extremaswap');
        await waiting(page);
        expect(await page.evaluate(() => window.crt16.offline) === true, 'the site is not kept');
        await page.keyboard.press('q');
        await ended(page);
        await page.setOfflineMode(true);
        await page.goto(`${context.url}/index.html?program=rootplot`);
        await page.waitForFunction(() => window.crt16 !== undefined, {timeout: TIMEOUT_MS});
        await waiting(page);
        expectSamePicture(await canvasPixels(page), nativeScreen().rgba, 'the screen offline');
        await page.keyboard.press('q');
        await ended(page);
        await page.click('nav a[data-program="signsplit"]');
        await waiting(page);
        expect((await output(page)).toString('utf8').includes('Новый массив:'),
               'signsplit did not run offline');
      });
  add('the page is installable: its manifest and worker are what the browser wants',
      async (context) => {
        // Not in a context of its own: the browser installs nothing from one.
        const page = await openPage({...context, browserContext: context.browser.defaultBrowserContext()},
                                    '/index.html');
        expect(await page.evaluate(() => window.crt16.offline) === true, 'the site is not kept');
        const session = await page.createCDPSession();
        const {installabilityErrors} = await session.send('Page.getInstallabilityErrors');
        expect(installabilityErrors.length === 0,
               `the browser says: ${JSON.stringify(installabilityErrors)}`);
      });
}
