// The stage: what a program shows, between the picker and the bar.  The
// canvas holds rootplot's 640x480 screen, a second canvas the screen as the
// program shrinks it for a room of fewer device pixels, and the terminal
// widget the programs' text and keys go through.
//
// The screen is an image for assistive technology, named by the text drawn
// on it (rootplot's caption) and described by the program's own words for
// it (displays/core/describe.h, handed over by displays/web).  It takes the
// keyboard focus while it is shown, and the keys typed on it go to the
// program, so that the focus is on what a person sees.

import {keyBytes} from './keys.js';

const WIDTH = 640;
const HEIGHT = 480;

export class Stage {
  // terminal: the TerminalWidget in the stage's terminal box; resized():
  // hears that the size the program shrinks the screen to has changed.
  // typed(bytes): hears a key typed on the screen; takesKeys(): whether the
  // program on screen is waiting for one.
  constructor(terminal, {resized, typed, takesKeys}) {
    const $ = (id) => document.getElementById(id);
    this.room = $('stage');
    this.screen = $('screen');
    this.context = this.screen.getContext('2d', {alpha: false});
    this.words = $('screen-words');
    this.shrunk = $('shrunk');
    this.shrunkContext = this.shrunk.getContext('2d', {alpha: false});
    this.terminalBox = $('terminal');
    this.terminal = terminal;
    this.resized = resized;
    this.shrinkSize = null;

    // While the program runs every key is its own, Tab included; after
    // its end the page's keys are the page's.
    this.screen.addEventListener('keydown', (event) => {
      if (!takesKeys()) return;
      const bytes = keyBytes(event);
      if (bytes === null) return;
      event.preventDefault();
      typed(bytes);
    });
    window.addEventListener('resize', () => {
      this.terminal.resized();
      if (!this.screen.hidden) this.fit();
    });
  }

  // Shows the screen over the terminal, or the terminal alone.
  showScreen(shown) {
    this.screen.hidden = !shown;
    if (!shown) this.shrunk.hidden = true;
    this.terminalBox.classList.toggle('behind', shown);
    if (shown) this.fit();
    else this.terminal.focus();
  }

  // Sends the keys to the screen.
  focusScreen() {
    this.screen.focus();
  }

  // The cleared screen, until the program's first frame comes, and no
  // words for it yet.
  clearScreen() {
    this.context.fillStyle = '#000';
    this.context.fillRect(0, 0, WIDTH, HEIGHT);
    this.describe('');
  }

  // The program's words for its screen (lines ended by CR LF): the image's
  // description, and its name the text drawn on it.
  describe(words) {
    const sentences = words.split('\r\n').filter((line) => line !== '');
    const texts = sentences.map((line) => /^[A-Z][a-z ]* text at \(\d+, \d+\): "(.*)"\.$/.exec(line))
        .filter((match) => match !== null).map((match) => match[1]);
    this.screen.setAttribute('aria-label', texts.length > 0 ? texts.join(' ') : 'The program\'s screen');
    this.words.replaceChildren(...sentences.map((line) => {
      const sentence = document.createElement('p');
      sentence.textContent = line;
      return sentence;
    }));
  }

  // Puts an ImageData of whole rows on the screen, its top row at row first.
  present(image, first) {
    this.context.putImageData(image, 0, first);
  }

  // The screen's size.
  //
  // Each screen pixel is a square of a whole number of device pixels where
  // that fills the room.  Where it would leave more than a twentieth of the
  // room and device pixels are fine (two or more to a CSS pixel, as on a
  // phone), the screen fills the room at a fractional scale above one device
  // pixel per screen pixel, which drops no pixel and whose uneven squares
  // differ by a device pixel too small to see.  Where the room is narrower
  // than 640 device pixels, the program shrinks the screen to the device
  // pixels there are, keeping its text and its lines (displays/web), and the
  // page shows that one canvas pixel to a device pixel.
  fit() {
    const ratio = window.devicePixelRatio || 1;
    const fit = Math.min((this.room.clientWidth * ratio) / WIDTH,
                         (this.room.clientHeight * ratio) / HEIGHT);
    const whole = Math.floor(fit);
    let scale = fit;
    let kind = 'shrunk';
    if (fit >= 1) {
      const wholeFills = ratio < 2 || whole >= 0.95 * fit;
      scale = wholeFills ? whole : fit;
      kind = wholeFills ? 'whole' : 'fractional';
    }
    let size = null;
    if (kind === 'shrunk') {
      size = {width: Math.max(1, Math.floor(WIDTH * fit)), height: Math.max(1, Math.floor(HEIGHT * fit))};
      scale = size.width / WIDTH;
    }
    this.screen.dataset.fit = kind;
    this.screen.style.width = `${(WIDTH * scale) / ratio}px`;
    this.screen.style.height = `${(HEIGHT * scale) / ratio}px`;
    const before = this.shrinkSize;
    const changed = (size === null) !== (before === null) ||
                    (size !== null && (size.width !== before.width || size.height !== before.height));
    this.shrinkSize = size;
    if (!changed) return;
    this.shrunk.hidden = true;
    this.resized();
  }

  // Shows the screen shrunk to the size fit() asked for (an older size is
  // left out).
  presentShrunk(image) {
    const size = this.shrinkSize;
    if (size === null || image.width !== size.width || image.height !== size.height) return;
    if (this.shrunk.width !== image.width || this.shrunk.height !== image.height) {
      this.shrunk.width = image.width;
      this.shrunk.height = image.height;
    }
    this.shrunkContext.putImageData(image, 0, 0);
    this.shrunk.hidden = this.screen.hidden;
  }
}
