// screen: rootplot's canvas as the Linux PNG display's picture, shown whole
// in whole device pixels per screen pixel.
import {decodePng} from '../harness.mjs';
import {HEIGHT, WIDTH, canvasPixels, expect, expectSamePicture, nativeScreen, openPage, output,
        waiting} from '../suite.mjs';

// Windows whose room a whole factor fills (fit's cases hold the rooms it
// would leave a quarter of, which a fractional scale fills).
const VIEWPORTS = [
  {width: 1400, height: 1100, deviceScaleFactor: 1, factor: 2},
  {width: 1100, height: 700, deviceScaleFactor: 1, factor: 1},
  {width: 2100, height: 1700, deviceScaleFactor: 1, factor: 3},
  {width: 1000, height: 900, deviceScaleFactor: 2, factor: 3},
  {width: 1400, height: 900, deviceScaleFactor: 1.5, factor: 2},
  {width: 1400, height: 1000, deviceScaleFactor: 1.25, factor: 2},
];

export function cases(add) {
  add('rootplot\'s canvas equals the Linux PNG display\'s screen pixel for pixel',
      async (context) => {
        const expected = nativeScreen();
        expect(expected.width === WIDTH && expected.height === HEIGHT,
               `the PNG is ${expected.width}x${expected.height}`);
        const page = await openPage(context, '/index.html?program=rootplot');
        await waiting(page);
        expect(await page.evaluate(() => [window.crt16.screen.width, window.crt16.screen.height])
                   .then(([w, h]) => w === WIDTH && h === HEIGHT),
               'the canvas is not 640x480');
        expectSamePicture(await canvasPixels(page), expected.rgba, 'the canvas');
        expect((await output(page)).length === 0, 'rootplot wrote text');
        // The screen fills the stage's height here: nothing below it makes
        // the stage scroll (a scroll bar would show beside it).
        const stage = await page.$eval('#stage', (box) => [box.scrollHeight, box.clientHeight]);
        expect(stage[0] <= stage[1], `the stage scrolls: ${stage[0]} px in ${stage[1]}`);
      });
  // A clock that runs 50 ms on at every look makes a frame due at every
  // drawn(), which presents and lets the page run before drawing goes on:
  // the program resumes where it was, every time, and ends with the same
  // screen.
  add('drawing that lets the page run at every frame ends with the same canvas', async (context) => {
    const page = await openPage(context, '/index.html?program=rootplot', {before: () => {
      const real = performance.now.bind(performance);
      let ahead = 0;
      performance.now = () => real() + (ahead += 50);
      window.crt16TestPuts = 0;
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function(...args) {
        window.crt16TestPuts++;
        return put.apply(this, args);
      };
    }});
    await waiting(page);
    const puts = await page.evaluate(() => window.crt16TestPuts);
    expect(puts > 2, `${puts} frames were put on the canvas, not one a look at the clock`);
    expectSamePicture(await canvasPixels(page), nativeScreen().rgba, 'the canvas');
  });
  for (const viewport of VIEWPORTS) {
    add(`in a ${viewport.width}x${viewport.height} window at ${
        viewport.deviceScaleFactor} device pixels per pixel, each screen pixel is ${
        viewport.factor}x${viewport.factor} device pixels of its colour`,
        async (context) => {
          const page = await openPage(context, '/index.html?program=rootplot', {viewport});
          await waiting(page);
          const box = await page.$eval('#screen', (screen) => {
            const r = screen.getBoundingClientRect();
            return {x: r.x, y: r.y, width: r.width, height: r.height,
                    rendering: getComputedStyle(screen).imageRendering};
          });
          const ratio = viewport.deviceScaleFactor;
          // Layout keeps sizes in 1/64 of a pixel: within half a device pixel.
          expect(Math.abs(box.width * ratio - WIDTH * viewport.factor) < 0.5 &&
                     Math.abs(box.height * ratio - HEIGHT * viewport.factor) < 0.5,
                 `the screen is ${box.width * ratio}x${box.height * ratio} device pixels, not ${
                     WIDTH * viewport.factor}x${HEIGHT * viewport.factor}`);
          expect(box.rendering === 'pixelated', `image-rendering is ${box.rendering}`);
          // What reaches the window: every device pixel is its screen
          // pixel.  Where a CSS pixel is not a whole number of device pixels,
          // chromium blends the outermost row and column of device pixels
          // with the page; those are left out.
          const shot = decodePng(Buffer.from(await page.screenshot({
            clip: {x: box.x, y: box.y, width: box.width, height: box.height}})));
          const canvas = await canvasPixels(page);
          const edge = Number.isInteger(ratio) ? 0 : 1;
          let wrong = 0;
          for (let y = edge; y < shot.height - edge; y++) {
            for (let x = edge; x < shot.width - edge; x++) {
              const source = Math.floor(y / viewport.factor) * WIDTH + Math.floor(x / viewport.factor);
              for (let c = 0; c < 3; c++)
                if (shot.rgba[4 * (y * shot.width + x) + c] !== canvas[4 * source + c]) wrong++;
            }
          }
          expect(shot.width === WIDTH * viewport.factor, `the screenshot is ${shot.width} wide`);
          expect(wrong === 0, `${wrong} colour values of the window differ from the screen's`);
        });
  }
  add('a window narrower than the screen shows all of it, shrunk', async (context) => {
    const page = await openPage(context, '/index.html?program=rootplot',
                                {viewport: {width: 400, height: 800}});
    await waiting(page);
    const box = await page.$eval('#screen', (screen) => screen.getBoundingClientRect().toJSON());
    expect(box.x >= 0 && box.x + box.width <= 400, `the screen spans ${box.x}..${box.x + box.width}`);
    expect(Math.abs(box.width / box.height - WIDTH / HEIGHT) < 0.01, 'the screen is not 4:3');
  });
}
