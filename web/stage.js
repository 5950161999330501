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
  // hears that the room the screen has changed while it is shown.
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
    // The room the screen has, as last measured: first when it is asked
    // for, as a text program never needs it and a layout forced this early
    // would keep the page's thread from the terminal widget.
    this.measured = null;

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
      if (this.screen.hidden) return;
      const before = this.roomNow;
      this.roomNow = this.measure();
      if (this.roomNow.width !== before.width || this.roomNow.height !== before.height ||
          this.roomNow.ratio !== before.ratio)
        this.resized();
    });
  }

  get roomNow() {
    if (this.measured === null) this.measured = this.measure();
    return this.measured;
  }

  set roomNow(room) {
    this.measured = room;
  }

  // The room for the screen: the stage's size in CSS pixels, and the
  // device pixels to a CSS pixel.
  measure() {
    return {width: this.room.clientWidth, height: this.room.clientHeight,
            ratio: window.devicePixelRatio || 1};
  }

  // Shows the screen over the terminal, or the terminal alone.
  showScreen(shown) {
    this.screen.hidden = !shown;
    if (!shown) this.shrunk.hidden = true;
    this.terminalBox.classList.toggle('behind', shown);
    if (shown) this.roomNow = this.measure();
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

  // Shows the screen at width x height CSS pixels, fitted as kind says
  // (the web display sizes it: displays/web/web_display.h): 'whole',
  // 'fractional', or 'shrunk', where the program hands over the screen
  // shrunk to the room's device pixels (presentShrunk) whenever that size
  // or the screen changes.
  fit(kind, width, height) {
    this.screen.dataset.fit = kind;
    this.screen.style.width = `${width}px`;
    this.screen.style.height = `${height}px`;
    if (kind !== 'shrunk') this.shrunk.hidden = true;
  }

  // Shows the screen as the program shrank it, one canvas pixel to a device
  // pixel, over the screen.
  presentShrunk(image) {
    if (this.shrunk.width !== image.width || this.shrunk.height !== image.height) {
      this.shrunk.width = image.width;
      this.shrunk.height = image.height;
    }
    this.shrunkContext.putImageData(image, 0, 0);
    this.shrunk.hidden = this.screen.hidden;
  }
}
