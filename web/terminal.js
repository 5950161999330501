// The terminal widget (xterm.js) the programs write their text to and take
// their keys from, loaded on first use: only for a program that writes text
// (rootplot takes its key on its screen, stage.js).

import {loadScript, loadStyle} from './browser.js';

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
      this.loading = Promise.all([loadScript('xterm.js'), loadStyle('xterm.css')]).then(() => {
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
      this.loading.catch((error) => this.failed(error));
    }
    return this.loading;
  }

  // Runs fn with the terminal in order with what was asked before, loading
  // the widget unless only a loaded one is wanted.
  with(fn, load = true) {
    if (this.loading === null && !load) return;
    this.load().then(fn, () => {});
  }

  // Sends the keys to the terminal, once it is loaded.
  focus() {
    if (this.terminal !== null) this.terminal.focus();
  }

  // Follows a change of the room's width.
  resized() {
    if (this.terminal !== null) this.terminal.options.fontSize = this.fontSize();
  }
}
