// keys: each kind of key ends the wait, as one key with all its bytes.
import {ended, expect, openPage, waiting, widgetOpen} from '../suite.mjs';

const KEYS = [
  {name: 'a letter', data: 'q', press: (page) => page.keyboard.press('q')},
  {name: 'Enter', data: '\r', press: (page) => page.keyboard.press('Enter')},
  {name: 'Ctrl-C', data: '\x03', press: async (page) => {
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyC');
    await page.keyboard.up('Control');
  }},
  {name: 'an arrow', data: '\x1b[A', press: (page) => page.keyboard.press('ArrowUp')},
  {name: 'F1', data: '\x1bOP', press: (page) => page.keyboard.press('F1')},
  {name: 'F5', data: '\x1b[15~', press: (page) => page.keyboard.press('F5')},
  {name: 'a Cyrillic letter', data: 'Ж', press: (page) => page.keyboard.type('Ж')},
  // Esc and a key right after it are Alt with that key: one key too.
  {name: 'Esc', data: '\x1b', press: (page) => page.keyboard.press('Escape'), altWithX: true},
];

export function cases(add) {
  for (const key of KEYS) {
    add(`${key.name} ends the wait, all its bytes read`, async (context) => {
      const page = await openPage(context, '/index.html?program=extremaswap');
      await waiting(page);
      await widgetOpen(page);
      await page.evaluate(() => {
        window.crt16Typed = '';
        window.crt16.terminal.onData((data) => {
          window.crt16Typed += data;
        });
      });
      await key.press(page);
      expect(await ended(page) === 0, 'the exit status is not 0');
      const typed = await page.evaluate(() => window.crt16Typed);
      expect(typed === key.data,
             `the terminal sent ${JSON.stringify(typed)}, not ${JSON.stringify(key.data)}`);
      expect(await page.evaluate(() => window.crt16.unread) === 0, 'bytes of the key were left');
    });
    add(`${key.name} typed ahead of another key ends one wait, the other left`,
        async (context) => {
          const page = await openPage(context, '/index.html?program=arrayflip');
          await waiting(page);
          await widgetOpen(page);
          // Both before the program runs again, as typed ahead on a terminal.
          await page.evaluate((data) => {
            window.crt16.terminal.input(data);
            window.crt16.terminal.input('x');
          }, key.data);
          expect(await ended(page) === 0, 'the exit status is not 0');
          const unread = await page.evaluate(() => window.crt16.unread);
          const left = key.altWithX ? 0 : 1;
          expect(unread === left, `${unread} bytes were left unread, not ${left}`);
        });
  }
  add('a key ends rootplot\'s wait on its screen', async (context) => {
    const page = await openPage(context, '/index.html?program=rootplot');
    await waiting(page);
    expect(!await page.evaluate(() => window.crt16.screen.hidden), 'the screen is not shown');
    await page.keyboard.press('ArrowDown');
    expect(await ended(page) === 0, 'the exit status is not 0');
    expect(await page.evaluate(() => window.crt16.screen.hidden), 'the screen is still shown');
  });
  add('on a touch screen the "any key" button is the key', async (context) => {
    const page = await openPage(context, '/index.html?program=signsplit',
                                {viewport: {width: 412, height: 915, hasTouch: true,
                                            isMobile: true}});
    await waiting(page);
    expect(await page.$eval('#any-key', (button) => !button.hidden && button.offsetWidth > 0),
           'there is no visible "any key" button');
    await page.tap('#any-key');
    expect(await ended(page) === 0, 'the exit status is not 0');
  });
  add('without a touch screen there is no "any key" button', async (context) => {
    const page = await openPage(context, '/index.html?program=signsplit');
    await waiting(page);
    expect(await page.$eval('#any-key', (button) => button.offsetWidth === 0),
           'the "any key" button is shown');
  });
}
