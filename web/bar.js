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
    // On a touch screen, a button is the key.
    this.anyKeyButton.hidden = !touch;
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

  // A program has started.
  running(name, at) {
    this.saveButton.hidden = true;
    this.shareLinkBox.hidden = true;
    this.say(`${name} is running.`);
    this.hint('');
    this.clock(at);
    this.againButton.hidden = true;
    this.shareButton.hidden = false;
    this.anyKeyButton.disabled = false;
  }

  // The program waits for a key, or has just had one.  Every key is then
  // the program's, Tab too: the page says so, once.
  waitsForKey(waits) {
    this.hint(!waits ? '' : touch ? 'Any key ends it.'
                                  : 'A key ends it: every key goes to the program, Tab too.');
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

  over() {
    this.againButton.hidden = false;
    this.anyKeyButton.disabled = true;
  }

  // The picker and nothing running.
  picker() {
    this.say('Pick a program.');
    this.hint('');
    this.clock(null);
    for (const button of [this.againButton, this.saveButton, this.shareButton]) button.hidden = true;
    this.shareLinkBox.hidden = true;
  }

  // Shows the link of the run on screen, copied where the browser lets it.
  async share(link) {
    this.shareLinkBox.href = link;
    this.shareLinkBox.textContent = link;
    this.shareLinkBox.hidden = false;
    try {
      await navigator.clipboard.writeText(link);
      this.hint('The link is copied.');
    } catch {
      this.hint('The link is below.');
    }
  }
}
