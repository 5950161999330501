// The bar below the stage: what is going on (the status line), what to do
// now (the hint), whether the clock is fixed, and the controls offered.

import {touch} from './browser.js';

export class Bar {
  constructor() {
    const $ = (id) => document.getElementById(id);
    this.statusLine = $('status');
    this.hintLine = $('hint');
    this.clockLine = $('clock');
    this.againButton = $('again');
    this.anyKeyButton = $('any-key');
    this.saveButton = $('save');
    this.shareButton = $('share');
    this.shareLinkBox = $('share-link');
    this.fullscreenButton = $('fullscreen');
    this.noticeLine = $('notice');
    this.updateButton = $('update');
    // On a touch screen, a button is the key.
    this.anyKeyButton.hidden = !touch;
    // The files a starting run still waits for (running()), or null.
    this.loading = null;
    this.keyHint = '';
  }

  say(text) {
    this.statusLine.textContent = text;
  }

  hint(text) {
    this.hintLine.textContent = text;
  }

  // Says the clock is fixed at the Unix second at, or nothing for null.
  clock(at) {
    let text = '';
    if (at !== null) {
      const when = new Date(at * 1000).toISOString().replace('T', ' ').replace('.000Z', ' UTC');
      text = `The clock is fixed: it started at ${when} (${at}).`;
    }
    this.clockLine.textContent = text;
  }

  // A program has started.  coming: the files it waits for, as [the name
  // said, a Promise of it]; until they are all in, the status line names
  // those still loading, and the hint that a key ends it waits too.
  running(name, at, coming = []) {
    this.saveButton.hidden = true;
    this.shareLinkBox.hidden = true;
    const token = {};
    this.loading = token;
    this.keyHint = '';
    const left = coming.map(([file]) => file);
    const show = () => {
      if (this.loading !== token) return;
      if (left.length > 0) return this.say(`Loading ${name}: ${left.join(', ')}…`);
      this.loading = null;
      this.say(`${name} is running.`);
      this.hint(this.keyHint);
    };
    for (const [file, promise] of coming) {
      promise.then(() => {
        left.splice(left.indexOf(file), 1);
        show();
      }, () => {});
    }
    show();
    this.hint('');
    this.clock(at);
    this.againButton.hidden = true;
    this.shareButton.hidden = false;
    this.anyKeyButton.hidden = !touch;
    this.anyKeyButton.disabled = false;
  }

  // The program waits for a key, or has just had one.  Every key is then
  // the program's, Tab too: the page says so, once.
  waitsForKey(waits) {
    this.keyHint = !waits ? '' : touch ? 'Any key ends it.'
                                       : 'A key ends it: every key goes to the program, Tab too.';
    if (this.loading === null) this.hint(this.keyHint);
  }

  // The program has put a frame on the screen, which can be saved.
  screenShown() {
    this.saveButton.hidden = false;
  }

  // The program has ended with status.
  ended(name, status) {
    this.say(`${name} ended with exit status ${status}.`);
    this.hint(touch ? '' : 'Enter or Space runs it again; Tab goes on through the page.');
    this.over();
  }

  // The program could not start, for the reason given.
  failed(message) {
    this.say(`${message}.`);
    this.hint('');
    this.over();
  }

  // The program stopped before its end (what: why).
  stopped(name, what) {
    this.say(`${name} stopped: ${what}.`);
  }

  // The terminal widget cannot be loaded (message: which file, and why):
  // the program runs on, its keys typed on the terminal's box, and can be
  // run again.
  widgetFailed(message) {
    this.loading = null;
    this.say(`${message}.`);
    this.hint(this.keyHint);
    this.againButton.hidden = false;
  }

  over() {
    this.loading = null;
    this.againButton.hidden = false;
    this.anyKeyButton.disabled = true;
  }

  // The picker and nothing running.
  picker() {
    this.idle('Pick a program.');
  }

  // A program's source and nothing running: while it loads, and once its
  // lines are shown.
  source(name) {
    this.idle(`The source of ${name} is loading.`);
    this.anyKeyButton.hidden = true;
  }

  sourceShown(name, lines) {
    this.say(`The source of ${name}: ${name}/${name}.cpp, ${lines} lines of C++.`);
  }

  // Nothing running, and text said.
  idle(text) {
    this.loading = null;
    this.say(text);
    this.hint('');
    this.clock(null);
    for (const button of [this.againButton, this.saveButton, this.shareButton]) button.hidden = true;
    this.shareLinkBox.hidden = true;
  }

  // What holds for the site rather than a run: its worker cannot be had,
  // or a new version waits.
  notice(text) {
    this.noticeLine.textContent = text;
  }

  // A new version of the site is ready: the bar says so and offers it.
  newVersion() {
    this.notice('A new version of crt16 is ready.');
    this.updateButton.hidden = false;
  }

  // Shows the link of the run on screen, copied where the browser lets it;
  // why, when given, says what the link is not.
  async share(link, why = null) {
    this.shareLinkBox.href = link;
    this.shareLinkBox.textContent = link;
    this.shareLinkBox.hidden = false;
    const before = why === null ? '' : `${why}. `;
    try {
      await navigator.clipboard.writeText(link);
      this.hint(`${before}The link is copied.`);
    } catch {
      this.hint(`${before}The link is below.`);
    }
  }
}
