// Offline: a service worker keeps the whole site (sw.js, written by the
// build with the list of its files).  It is asked for once the program on
// screen is up, so that its downloads do not slow the start.

export class Offline {
  constructor() {
    this.asked = false;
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
    navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready)
        .then(() => this.done(true), () => this.done(false));
  }
}
