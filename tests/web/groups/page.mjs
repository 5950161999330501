// page: the picker, the address, what window.crt16 offers.
import {PROGRAMS, PROMPT, TEXT_PROGRAMS, expect, openPage, output, waiting} from '../suite.mjs';

export function cases(add) {
  for (const program of PROGRAMS) {
    add(`index.html?program=${program} starts it at once`, async (context) => {
      const page = await openPage(context, `/index.html?program=${program}`);
      await waiting(page);
      if (program === 'rootplot') {
        expect(!await page.evaluate(() => window.crt16.screen.hidden), 'the screen is not shown');
      } else {
        const bytes = (await output(page)).toString('utf8');
        expect(bytes.startsWith('\x1b[H\x1b[2JИсходный массив:\r\n') && bytes.endsWith(PROMPT),
               `it wrote ${JSON.stringify(bytes)}`);
      }
    });
  }
  add('the picker offers the build\'s programs in its order, each with its summary, those ' +
      'that show a screen marked', async (context) => {
    const page = await openPage(context, '/index.html');
    const links = await page.$$eval('nav a', (all) => all.map((link) => ({
      program: link.dataset.program, text: link.textContent, title: link.title,
      screen: 'screen' in link.dataset, href: link.getAttribute('href')})));
    expect(JSON.stringify(links.map((link) => link.program)) === JSON.stringify(PROGRAMS),
           `the picker offers ${links.map((link) => link.program).join(' ')}`);
    for (const link of links) {
      expect(link.text === link.program && link.href === `?program=${link.program}` &&
                 link.title.length > 10 && link.screen === !TEXT_PROGRAMS.includes(link.program),
             `the link to ${link.program} is ${JSON.stringify(link)}`);
    }
  });
  add('the terminal widget is loaded only for text: rootplot takes its key on its screen',
      async (context) => {
        const widget = (page) => page.evaluate(() => ({
          fetched: performance.getEntriesByType('resource')
              .some((entry) => /\/xterm\.js$/.test(entry.name)),
          loaded: typeof window.Terminal === 'function',
        }));
        const picker = await openPage(context, '/index.html');
        await new Promise((resolve) => setTimeout(resolve, 300));
        const none = await widget(picker);
        expect(!none.fetched && !none.loaded, 'the picker loaded the widget');
        const plot = await openPage(context, '/index.html?program=rootplot');
        await waiting(plot);
        const plotted = await widget(plot);
        expect(!plotted.fetched && !plotted.loaded, 'rootplot loaded the widget for its key');
        expect(await plot.evaluate(() => document.activeElement === window.crt16.screen),
               'the keys do not go to the screen');
        const text = await openPage(context, '/index.html?program=signsplit');
        await waiting(text);
        expect((await widget(text)).loaded, 'signsplit has no widget');
      });
  add('the picker starts a program and puts it in the address', async (context) => {
    const page = await openPage(context, '/index.html');
    expect(await page.evaluate(() => window.crt16.status) === null, 'status before any run');
    await page.click('nav a[data-program="signsplit"]');
    await waiting(page);
    expect(page.url().endsWith('/index.html?program=signsplit'), `the address is ${page.url()}`);
    const bytes = (await output(page)).toString('utf8');
    expect(bytes.includes('Новый массив:'), `it wrote ${JSON.stringify(bytes)}`);
  });
  add('an unknown program is named, and nothing runs', async (context) => {
    const page = await openPage(context, '/index.html?program=nosuch');
    const said = await page.$eval('#status', (line) => line.textContent);
    expect(said.includes('"nosuch"') && said.includes('extremaswap'),
           `the page says ${JSON.stringify(said)}`);
    expect(await page.evaluate(() => window.crt16.output.length) === 0, 'something ran');
    const refused = await page.evaluate(() => window.crt16.run('nosuch').then(() => 'ran',
                                                                             (e) => e.message));
    expect(refused.includes('no program'), `run('nosuch') gave ${refused}`);
  });
}
