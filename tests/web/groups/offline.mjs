// offline: after one visit every program runs without the network.
import fs from 'node:fs';
import path from 'node:path';

import {serve} from '../harness.mjs';
import {TIMEOUT_MS, args, canvasPixels, ended, expect, expectSamePicture, nativeScreen, openPage,
        output, scratchDir, waiting} from '../suite.mjs';

// A copy of the site in a scratch folder, served: {dir, url, close()}.
async function siteCopy() {
  const dir = scratchDir();
  for (const file of fs.readdirSync(args.site))
    fs.copyFileSync(path.join(args.site, file), path.join(dir, file));
  const server = await serve({'/': [dir]});
  return {dir, url: server.url, close: async () => {
    await server.close();
    fs.rmSync(dir, {recursive: true, force: true});
  }};
}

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
  add('a worker that cannot be had: the bar names sw.js and why, and the program runs',
      async (context) => {
        const site = await siteCopy();
        try {
          fs.rmSync(path.join(site.dir, 'sw.js'));
          const page = await openPage({...context, url: site.url}, '/index.html?program=arrayflip',
                                      {allowErrors: true});
          await waiting(page);
          expect(await page.evaluate(() => window.crt16.offline) === false, 'the site is said kept');
          const notice = await page.$eval('#notice', (line) => line.textContent);
          expect(notice.startsWith('sw.js cannot be loaded: the server answered 404'),
                 `the bar says ${JSON.stringify(notice)}`);
        } finally {
          await site.close();
        }
      });
  add('a new version waiting: the bar says so, and loading it brings the page back from it',
      async (context) => {
        const site = await siteCopy();
        try {
          const page = await openPage({...context, url: site.url}, '/index.html?program=signsplit');
          await waiting(page);
          expect(await page.evaluate(() => window.crt16.offline) === true, 'the site is not kept');
          // The worker a new build writes.
          const worker = path.join(site.dir, 'sw.js');
          fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8')
              .replace(/const VERSION = '([0-9a-f]+)';/, "const VERSION = 'new$1';"));
          await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
          await page.waitForFunction(() => !document.getElementById('update').hidden,
                                     {timeout: TIMEOUT_MS});
          const notice = await page.$eval('#notice', (line) => line.textContent);
          expect(notice.includes('new version'), `the bar says ${JSON.stringify(notice)}`);
          await Promise.all([page.waitForNavigation(), page.click('#update')]);
          await page.waitForFunction(() => window.crt16 !== undefined, {timeout: TIMEOUT_MS});
          await waiting(page);
          const after = await page.evaluate(async () => ({
            caches: await caches.keys(), update: !document.getElementById('update').hidden}));
          expect(after.caches.length === 1 && after.caches[0].startsWith('crt16-new') && !after.update,
                 `after loading the new version the caches are ${after.caches.join(' ')}` +
                 (after.update ? ', and it is still offered' : ''));
        } finally {
          await site.close();
        }
      });
}
