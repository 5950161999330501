// The terminal widget (xterm.js) the programs write their text to and take
// their keys from, loaded on first use: only for a program that writes text
// (rootplot takes its key on its screen, stage.js).

import {loadScript, loadStyle} from './browser.js';
import {LoadError, scriptError, whyNotLoaded} from './files.js';
import {keyBytes} from './keys.js';

// A file the widget needs, loaded, or a LoadError naming it and why not.
function widgetFile(file, load) {
  return load(file).catch(async () => {
    throw file.endsWith('.js') ? await scriptError(file, false)
                               : new LoadError(`${file} cannot be loaded: ${await whyNotLoaded(file)}`);
  });
}

export class TerminalWidget {
  // box: the element the widget opens in; room: the element whose width
  // sets the font size; typed(bytes): hears what is typed; failed(error):
  // hears why the widget cannot be loaded; takesKeys(): whether a program
  // runs, whose keys are then all its own.
  constructor(box, room, {typed, failed, takesKeys}) {
    this.box = box;
    this.room = room;
    this.typed = typed;
    this.failed = failed;
    this.takesKeys = takesKeys;
    this.encoder = new TextEncoder();
    this.terminal = null;  // the xterm.js Terminal, once loaded
    this.loading = null;
    this.broken = false;   // true once loading it failed
    // Where the widget cannot be loaded, its box takes the keys itself, so
    // that a program can still be ended.
    this.box.addEventListener('keydown', (event) => {
      if (this.terminal !== null || event.target !== this.box || !this.takesKeys()) return;
      const bytes = keyBytes(event);
      if (bytes === null) return;
      event.preventDefault();
      this.typed(bytes);
    });
  }

  // 80 columns as on a terminal where they fit at a readable size (a
  // monospace cell is about 0.6 of the font size wide); where they do not,
  // the widget keeps the readable size and scrolls inside its box.
  fontSize() {
    return Math.max(12, Math.min(16, Math.floor(this.room.clientWidth / 49)));
  }

  // A Promise of the Terminal, loading it the first time.
  load() {
    if (this.loading === null) {
      const loading = Promise.all([widgetFile('xterm.js', loadScript),
                                   widgetFile('xterm.css', loadStyle)]).then(async () => {
        if (typeof Terminal !== 'function') throw await scriptError('xterm.js', true);
        this.box.removeAttribute('tabindex');
        const terminal = new Terminal({
          cols: 80,
          rows: 25,
          cursorBlink: true,
          fontFamily: 'DejaVu Sans Mono, Menlo, Consolas, monospace',
          fontSize: this.fontSize(),
          scrollback: 1000,
        });
        this.terminal = terminal;
        terminal.onData((data) => this.typed(this.encoder.encode(data)));
        // While a program runs the widget takes every key, Tab included;
        // otherwise none, so that Tab and Shift+Tab move through the page.
        terminal.attachCustomKeyEventHandler(() => this.takesKeys());
        terminal.open(this.box);
        // What the focused widget is; its text is read from the page's
        // transcript (transcript.js), as the widget gives none.
        terminal.textarea.setAttribute('aria-label', 'Terminal: keys go to the program');
        terminal.focus();
        return terminal;
      });
      this.loading = loading;
      this.broken = false;
      loading.catch((error) => {
        this.broken = true;
        this.box.tabIndex = 0;
        this.failed(error);
      });
    }
    return this.loading;
  }

  // A Promise that settles once the widget is open, cannot be, or ms have
  // passed; in the last case its box takes the keys until it opens, so that
  // a widget whose file stalls holds back neither a program nor its end.
  opened(ms) {
    let timer;
    const late = new Promise((resolve) => {
      timer = setTimeout(() => {
        if (this.terminal === null) this.box.tabIndex = 0;
        resolve();
      }, ms);
    });
    return Promise.race([this.load().catch(() => {}), late]).finally(() => clearTimeout(timer));
  }

  // A widget that could not be loaded is tried afresh (for a new run, as
  // its files may be there by then).
  retry() {
    if (this.broken) this.loading = null;
  }

  // Runs fn with the terminal in order with what was asked before, loading
  // the widget unless only a loaded one is wanted.
  with(fn, load = true) {
    if (this.loading === null && !load) return;
    this.load().then(fn, () => {});
  }

  // Sends the keys to the terminal, once it is loaded, or to its box where
  // it cannot be.
  focus() {
    if (this.terminal !== null) this.terminal.focus();
    else if (this.box.hasAttribute('tabindex')) this.box.focus();
  }

  // Follows a change of the room's width.
  resized() {
    if (this.terminal !== null) this.terminal.options.fontSize = this.fontSize();
  }
}
