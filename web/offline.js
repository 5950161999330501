// Offline: a service worker keeps the whole site (sw.js, written by the
// build with the list of its files).  It is asked for once the program on
// screen is up, so that its downloads do not slow the start.  A new build's
// worker waits until the page lets it take over: the page hears of it, and
// load() hands the page to it.

import {fileError} from './files.js';

export class Offline {
  // failed(error): hears why the worker cannot be had (which file, why);
  // waiting(): hears that a new version of the site is ready to load.
  constructor({failed, waiting}) {
    this.failed = failed;
    this.waiting = waiting;
    this.asked = false;
    this.ready = null;  // the worker of a new version that waits, if any
    // Resolves once the whole site is kept for use without the network,
    // with false where it cannot be.
    this.kept = new Promise((resolve) => {
      this.done = resolve;
    });
  }

  // Asks for the worker, once.
  keep() {
    if (this.asked) return;
    this.asked = true;
    if (!('serviceWorker' in navigator)) return this.done(false);
    navigator.serviceWorker.register('sw.js').then((registration) => {
      this.watch(registration);
      return navigator.serviceWorker.ready;
    }).then(() => this.done(true), async () => {
      this.done(false);
      this.failed(await fileError('sw.js'));
    });
  }

  // Hears of a new version's worker once it is installed and waits for the
  // page (with no page of the old one open it takes over by itself).
  watch(registration) {
    const installed = (worker) => {
      if (worker === null || navigator.serviceWorker.controller === null) return;
      this.ready = worker;
      this.waiting();
    };
    if (registration.waiting !== null) installed(registration.waiting);
    registration.addEventListener('updatefound', () => {
      const worker = registration.installing;
      if (worker === null) return;
      worker.addEventListener('statechange', () => {
        if (worker.state === 'installed') installed(worker);
      });
    });
  }

  // Loads the new version: its worker takes over, and the page loads again
  // from it.
  load() {
    if (this.ready === null) return;
    navigator.serviceWorker.addEventListener('controllerchange', () => window.location.reload());
    this.ready.postMessage('take over');
  }
}
