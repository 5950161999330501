// fit: the screen and the terminal in the room a window or a phone gives.
import {decodePng} from '../harness.mjs';
import {HEIGHT, PHONE, PHONE_ON_ITS_SIDE, TIMEOUT_MS, WIDTH, canvasPixels, ended, expect, openPage,
        run, waiting, widgetOpen} from '../suite.mjs';

// The screen's box in CSS pixels, how it is fitted, and the page's widths.
async function layout(page) {
  return page.evaluate(() => {
    const screen = window.crt16.screen;
    const box = screen.getBoundingClientRect();
    return {x: box.x, y: box.y, width: box.width, height: box.height, fit: screen.dataset.fit,
            rendering: getComputedStyle(screen).imageRendering, shown: !screen.hidden,
            scrollWidth: document.documentElement.scrollWidth,
            clientWidth: document.documentElement.clientWidth,
            innerWidth: window.innerWidth, innerHeight: window.innerHeight};
  });
}

// What reaches the window drops no screen pixel: each one's colour is on a
// device pixel of its own square (give or take the device pixel that the
// browser's rounding of the edges moves it by).  The outermost pixels,
// which may share device pixels with the page, are left out.
async function expectEveryPixelShown(page, box, ratio) {
  const margin = 2;
  const shot = decodePng(Buffer.from(await page.screenshot({
    clip: {x: box.x - margin, y: box.y - margin, width: box.width + 2 * margin,
           height: box.height + 2 * margin}})));
  const canvas = await canvasPixels(page);
  const scale = (box.width * ratio) / WIDTH;
  const origin = margin * ratio;
  const colour = (data, at) => (data[4 * at] << 16) | (data[4 * at + 1] << 8) | data[4 * at + 2];
  let dropped = 0;
  let first = null;
  for (let y = 1; y < HEIGHT - 1; y++) {
    const top = Math.floor(origin + y * scale) - 1;
    const bottom = Math.ceil(origin + (y + 1) * scale) + 1;
    for (let x = 1; x < WIDTH - 1; x++) {
      const want = colour(canvas, y * WIDTH + x);
      const left = Math.floor(origin + x * scale) - 1;
      const right = Math.ceil(origin + (x + 1) * scale) + 1;
      let found = false;
      for (let sy = top; sy < bottom && !found; sy++)
        for (let sx = left; sx < right && !found; sx++)
          found = colour(shot.rgba, sy * shot.width + sx) === want;
      if (!found) {
        dropped++;
        first ??= `(${x}, ${y})`;
      }
    }
  }
  expect(dropped === 0, `${dropped} screen pixels are not in the window, the first at ${first}`);
}

// Every control on show lies inside the window, and the page does not
// scroll.
async function expectControlsOnScreen(page, what) {
  const shows = await page.evaluate(() => ({
    outside: [...document.querySelectorAll('button, a, input')]
        .filter((control) => control.getClientRects().length > 0)
        .filter((control) => {
          const box = control.getBoundingClientRect();
          return box.left < 0 || box.top < 0 || box.right > window.innerWidth ||
                 box.bottom > window.innerHeight;
        }).map((control) => control.id || control.textContent),
    height: document.documentElement.scrollHeight, innerHeight: window.innerHeight}));
  expect(shows.outside.length === 0, `${what}: ${shows.outside.join(', ')} outside the window`);
  expect(shows.height <= shows.innerHeight, `${what}: the page is ${shows.height} high`);
}

export function cases(add) {
  // One monitor of 1920x1080 device pixels at 100 %, 125 % and 150 %.
  for (const [width, height, ratio] of [[1920, 1080, 1], [1536, 864, 1.25], [1280, 720, 1.5]]) {
    add(`a desktop of ${width}x${height} at ${ratio * 100} %: the screen at 1280x960 device pixels ` +
        'or more, every pixel shown', async (context) => {
      const page = await openPage(context, '/index.html?program=rootplot',
                                  {viewport: {width, height, deviceScaleFactor: ratio}});
      await waiting(page);
      const box = await layout(page);
      expect(Math.round(box.width * ratio) >= 2 * WIDTH && Math.round(box.height * ratio) >= 2 * HEIGHT &&
                 box.y + box.height <= box.innerHeight && box.x + box.width <= box.innerWidth,
             `the screen is ${box.width * ratio}x${box.height * ratio} device pixels at ` +
             `(${box.x}, ${box.y}), fitted ${box.fit}`);
      await expectEveryPixelShown(page, box, ratio);
    });
  }
  for (const viewport of [PHONE_ON_ITS_SIDE, {width: 640, height: 360, deviceScaleFactor: 1,
                                              isMobile: true, hasTouch: true, isLandscape: true}]) {
    add(`a phone on its side at ${viewport.width}x${viewport.height}: every control on screen, ` +
        'running and ended', async (context) => {
      for (const program of ['rootplot', 'extremaswap']) {
        const page = await openPage(context, `/index.html?program=${program}&at=1766563200`,
                                    {viewport});
        await waiting(page);
        await expectControlsOnScreen(page, `${program} running`);
        await page.click('#any-key');
        await ended(page);
        await page.click('#share');
        await expectControlsOnScreen(page, `${program} ended, its link shown`);
      }
    });
  }
  add('the terminal scrolled sideways on a phone is black to its right edge', async (context) => {
    const page = await openPage(context, '/index.html?program=extremaswap',
                                {viewport: {width: 360, height: 740, deviceScaleFactor: 1,
                                            isMobile: true, hasTouch: true}});
    await waiting(page);
    const box = await page.$eval('#terminal', (terminal) => {
      terminal.scrollLeft = terminal.scrollWidth;
      return {...terminal.getBoundingClientRect().toJSON(), scrolled: terminal.scrollLeft};
    });
    const shot = decodePng(Buffer.from(await page.screenshot({clip: box})));
    // The page's own background (#101018) shows nowhere in the box.
    let behind = 0;
    for (let i = 0; i < shot.width * shot.height; i++) {
      const [r, g, b] = shot.rgba.subarray(4 * i, 4 * i + 3);
      if (r === 0x10 && g === 0x10 && b === 0x18) behind++;
    }
    expect(box.scrolled > 0 && behind === 0,
           `scrolled by ${box.scrolled}, ${behind} of the box's pixels show the page behind it`);
  });
  add('a phone upright: the screen fills 90 % of the width, every pixel shown, ' +
      'no sideways scroll', async (context) => {
    const page = await openPage(context, '/index.html?program=rootplot', {viewport: PHONE});
    await waiting(page);
    const box = await layout(page);
    expect(box.shown && box.width >= 0.9 * PHONE.width,
           `the screen is ${box.width} of ${PHONE.width} CSS pixels wide`);
    expect(box.y + box.height <= box.innerHeight, 'the screen goes below the window');
    expect(box.fit === 'fractional' && box.rendering === 'pixelated',
           `the screen is fitted ${box.fit}, ${box.rendering}`);
    expect(box.scrollWidth <= box.clientWidth, `the page is ${box.scrollWidth} wide`);
    await expectEveryPixelShown(page, box, PHONE.deviceScaleFactor);
  });
  add('a phone on its side: the screen fills 90 % of the height, every pixel ' +
      'shown', async (context) => {
    const page = await openPage(context, '/index.html?program=rootplot',
                                {viewport: PHONE_ON_ITS_SIDE});
    await waiting(page);
    const box = await layout(page);
    // A 4:3 screen 90 % of the width would be taller than the window.
    expect(box.height >= 0.9 * PHONE_ON_ITS_SIDE.height,
           `the screen is ${box.height} of ${PHONE_ON_ITS_SIDE.height} CSS pixels high`);
    expect(box.y >= 0 && box.y + box.height <= box.innerHeight &&
               box.x + box.width <= box.innerWidth, 'the screen is not all in the window');
    expect(box.scrollWidth <= box.clientWidth, `the page is ${box.scrollWidth} wide`);
    await expectEveryPixelShown(page, box, PHONE_ON_ITS_SIDE.deviceScaleFactor);
  });
  for (const width of [320, 340, 360, 375, 390, 412, 430]) {
    add(`${width} CSS pixels wide: no sideways scroll, the screen within the width, the ` +
        'terminal readable', async (context) => {
      const viewport = {width, height: 800, deviceScaleFactor: width < 375 ? 2 : 3,
                        isMobile: true, hasTouch: true};
      const page = await openPage(context, '/index.html?program=rootplot', {viewport});
      await waiting(page);
      const box = await layout(page);
      expect(box.scrollWidth <= width, `with the screen the page is ${box.scrollWidth} wide`);
      expect(box.x >= 0 && box.x + box.width <= width && box.width >= 0.9 * width,
             `the screen spans ${box.x}..${box.x + box.width}`);
      // Below 640 device pixels, smoothed: a line one pixel wide is paler, not gone.
      const small = box.width * viewport.deviceScaleFactor < WIDTH - 0.5;
      expect(small === (box.fit === 'shrunk') && (box.rendering === 'pixelated') === !small,
             `${box.width * viewport.deviceScaleFactor} device pixels wide, fitted ${box.fit}, ` +
             box.rendering);
      await page.keyboard.press('Enter');
      await ended(page);
      await run(page, 'extremaswap');
      await waiting(page);
      await widgetOpen(page);
      const text = await page.evaluate(() => {
        const box = document.getElementById('terminal');
        return {page: document.documentElement.scrollWidth, box: box.clientWidth,
                inner: box.scrollWidth, font: window.crt16.terminal.options.fontSize,
                cols: window.crt16.terminal.cols};
      });
      expect(text.page <= width, `with the terminal the page is ${text.page} wide`);
      expect(text.cols === 80 && text.font >= 12,
             `the terminal has ${text.cols} columns at ${text.font} px`);
      expect(text.box <= width, `the terminal's box is ${text.box} wide`);
    });
  }
  add('a window of fewer than 640 device pixels shows the screen shrunk by the program, ' +
      'its lines kept, one canvas pixel to a device pixel, again on a resize', async (context) => {
    const page = await openPage(context, '/index.html?program=rootplot',
                                {viewport: {width: 336, height: 600}});
    await waiting(page);
    const shrunkSize = () => page.$eval('#shrunk', (canvas) => (canvas.hidden ? null
        : {width: canvas.width, height: canvas.height,
           box: canvas.getBoundingClientRect().toJSON()}));
    await page.waitForFunction(() => !document.getElementById('shrunk').hidden,
                               {timeout: TIMEOUT_MS});
    const size = await shrunkSize();
    const box = await layout(page);
    expect(size.width === Math.round(box.width) && size.width <= 336 - 16 &&
               Math.abs(size.width / size.height - WIDTH / HEIGHT) < 0.01,
           `the shrunk screen is ${size.width}x${size.height} in ${box.width}x${box.height}`);
    const shrunk = Buffer.from(await page.$eval('#shrunk', (canvas) => Array.from(
        canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data)));
    const screen = await canvasPixels(page);
    // The curve (yellow, which the shrink keeps before every other colour)
    // below the caption: every shrunk pixel over one of its pixels is yellow.
    const yellow = (data, at) => data[4 * at] === 0xff && data[4 * at + 1] === 0xff &&
                                 data[4 * at + 2] === 0x55;
    let curve = 0;
    let lost = 0;
    for (let ty = Math.ceil((80 * size.height) / HEIGHT); ty < size.height; ty++) {
      for (let tx = 0; tx < size.width; tx++) {
        let covers = false;
        for (let y = Math.floor((ty * HEIGHT) / size.height);
             y < Math.floor(((ty + 1) * HEIGHT) / size.height) && !covers; y++)
          for (let x = Math.floor((tx * WIDTH) / size.width);
               x < Math.floor(((tx + 1) * WIDTH) / size.width) && !covers; x++)
            covers = yellow(screen, y * WIDTH + x);
        if (!covers) continue;
        curve++;
        if (!yellow(shrunk, ty * size.width + tx)) lost++;
      }
    }
    expect(curve > 100 && lost === 0, `${lost} of the curve's ${curve} shrunk pixels are lost`);
    const shot = decodePng(Buffer.from(await page.screenshot({clip: size.box})));
    expect(shot.width === size.width && Buffer.from(shot.rgba).equals(shrunk),
           'what reaches the window is not the shrunk screen');
    await page.setViewport({width: 500, height: 600});
    await page.waitForFunction(() => {
      const canvas = document.getElementById('shrunk');
      return !canvas.hidden && canvas.width === 484;
    }, {timeout: TIMEOUT_MS});
    await page.setViewport({width: 1280, height: 1024});
    await page.waitForFunction(() => document.getElementById('shrunk').hidden, {timeout: TIMEOUT_MS});
  });
  add('a desktop window shows the terminal\'s 80 columns without scrolling',
      async (context) => {
        const page = await openPage(context, '/index.html?program=signsplit');
        await waiting(page);
        await widgetOpen(page);
        const text = await page.evaluate(() => {
          const box = document.getElementById('terminal');
          return {box: box.clientWidth, inner: box.scrollWidth,
                  font: window.crt16.terminal.options.fontSize};
        });
        expect(text.inner <= text.box && text.font >= 14,
               `the terminal's ${text.inner} pixels at ${text.font} px show in ${text.box}`);
      });
}
