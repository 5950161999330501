// The stage: what a program shows, between the picker and the bar.  The
// canvas holds rootplot's 640x480 screen, a second canvas the screen as the
// program shrinks it for a room of fewer device pixels, and the terminal
// widget the programs' text and keys go through.

const WIDTH = 640;
const HEIGHT = 480;

export class Stage {
  // terminal: the TerminalWidget in the stage's terminal box; resized():
  // hears that the size the program shrinks the screen to has changed.
  constructor(terminal, {resized}) {
    const $ = (id) => document.getElementById(id);
    this.room = $('stage');
    this.screen = $('screen');
    this.context = this.screen.getContext('2d', {alpha: false});
    this.shrunk = $('shrunk');
    this.shrunkContext = this.shrunk.getContext('2d', {alpha: false});
    this.terminalBox = $('terminal');
    this.terminal = terminal;
    this.resized = resized;
    this.shrinkSize = null;

    // Clicking the screen keeps the keys going to the terminal.
    this.screen.addEventListener('mousedown', (event) => {
      event.preventDefault();
      this.terminal.focus();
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

  // The cleared screen, until the program's first frame comes.
  clearScreen() {
    this.context.fillStyle = '#000';
    this.context.fillRect(0, 0, WIDTH, HEIGHT);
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
