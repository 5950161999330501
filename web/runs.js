// Runs of the programs.  A Run is one instance of a program: its keys, what
// it wrote, its clock, and the Promise of its exit status.  What it shows
// goes through its view, an object with the methods of LEFT below, which
// the page gives it (page.js).  Runs holds the run on screen; a run that
// another one takes the page from is left, and its view becomes LEFT, so
// nothing it does afterwards reaches the page.

import {markOnce} from './browser.js';
import {LoadError} from './files.js';
import {KeyQueue} from './keys.js';

// A program ended by abort() ends as by the signal SIGABRT does in a shell.
const ABORTED = 128 + 6;

// The view of a run that was left: it shows nothing.
const LEFT = {
  write(bytes) {},              // the bytes the program wrote
  waitsForKey(waits) {},        // it waits for a key (true), or had one
  openKeys: () => new Promise(() => {}),  // resolves once keys can be typed
  focusKeys() {},               // sends the keys to the program
  clockSettled(run) {},         // run.second is known now
  screenOpen: () => false,      // the calls of displays/web/web_display.js
  screenPresent(image, first) {},
  screenRoom: () => ({width: 640, height: 480, ratio: 1}),
  screenFit(kind, width, height) {},
  screenPresentShrunk(image) {},
  screenDescribe(words) {},
  screenClose() {},
  ended(run, status) {},        // the program ended with status
  failed(run, error) {},        // it could not start
  stopped(run, what) {},        // it stopped before its end
};

class Run {
  // up(): hears that the program waits for its first key; driverFile(): a
  // Promise of the driver file's bytes (ProgramFiles.driverFile).
  constructor(name, options, view, up, driverFile) {
    this.name = name;
    this.driverFile = driverFile;
    this.env = options.env || {};
    this.at = Number.isFinite(options.at) ? Math.floor(options.at) : null;
    this.view = view;
    this.up = up;
    this.keys = new KeyQueue();
    this.chunks = [];
    this.ended = false;
    this.keysReady = false;
    this.preparing = false;
    this.second = this.at;
    this.finished = new Promise((resolve, reject) => {
      this.resolve = resolve;
      this.reject = reject;
    });
  }

  // Starts the program from its factory and compiled module, unless the
  // run was left meanwhile.  The module is compiled already, so it is
  // instantiated at once: the program starts in this same task, before the
  // browser paints or runs anything else.
  launch(factory, module) {
    if (this.ended) return;
    factory({
      crt16Page: this.host(),
      thisProgram: this.name,
      instantiateWasm: (imports, receive) => {
        let instance;
        try {
          instance = new WebAssembly.Instance(module, imports);
        } catch (error) {
          this.abort(error);
          return {};
        }
        receive(instance, module);
        return instance.exports;
      },
      onExit: (status) => this.end(status),
      onAbort: (what) => this.abort(what),
    }).catch((error) => this.abort(error));
  }

  // What the program's console and display call (console/console_web.js,
  // displays/web/web_display.js).
  host() {
    return {
      env: this.env,
      driverFile: this.driverFile,
      clockStart: this.at === null ? undefined : this.at * 1000,
      // The second a run's numbers come from: the clock's last reading
      // before the program first waits for a key or ends (it also reads
      // the clock while its runtime starts, which may be a second before).
      clockRead: (ms) => {
        this.lastRead = ms;
      },
      write: (fd, bytes) => {
        this.chunks.push(bytes);
        this.view.write(bytes);
      },
      nextByte: (timeoutMs) => {
        // A look without a wait (0) is no wait for keys yet.
        if (timeoutMs !== 0) this.readyForKeys();
        if (timeoutMs < 0) {
          this.settleClock();
          markOnce('crt16-key-wait');
          this.view.waitsForKey(true);
          this.up();
        }
        return this.keys.next(timeoutMs).then((byte) => {
          if (byte >= 0) this.view.waitsForKey(false);
          return byte;
        });
      },
      screenOpen: () => this.view.screenOpen(),
      screenPresent: (image, first) => this.view.screenPresent(image, first),
      screenRoom: () => this.view.screenRoom(),
      screenFit: (kind, width, height) => this.view.screenFit(kind, width, height),
      screenPresentShrunk: (image) => this.view.screenPresentShrunk(image),
      screenDescribe: (words) => this.view.screenDescribe(words),
      screenClose: () => this.view.screenClose(),
    };
  }

  settleClock() {
    if (this.second !== null || this.lastRead === undefined) return;
    this.second = Math.floor(this.lastRead / 1000);
    this.view.clockSettled(this);
  }

  // Keys go to the terminal widget, once the view has it ready.
  readyForKeys() {
    if (this.keysReady || this.preparing) return;
    this.preparing = true;
    this.view.openKeys().then(() => {
      this.view.focusKeys();
      this.keysReady = true;
    }, () => {});
  }

  end(status) {
    if (this.ended) return;
    this.settleClock();
    this.ended = true;
    this.view.ended(this, status);
    this.resolve(status);
  }

  // The program could not start: the view says why, in place of a status.
  fail(error) {
    if (this.ended) return;
    this.ended = true;
    this.view.failed(this, error);
    this.reject(error);
  }

  // Another program took the page; this one is never heard from again.
  leave() {
    this.ended = true;
    this.view = LEFT;
    this.resolve(null);
  }

  abort(what) {
    if (this.ended) return;
    if (what instanceof LoadError) return this.fail(what);
    console.error(`${this.name} stopped:`, what);
    this.end(ABORTED);
    this.view.stopped(this, what);
  }

  // The bytes the program has written, unchanged.
  output() {
    const all = new Uint8Array(this.chunks.reduce((size, chunk) => size + chunk.length, 0));
    let at = 0;
    for (const chunk of this.chunks) {
      all.set(chunk, at);
      at += chunk.length;
    }
    return all;
  }

  // True while the program waits for a key, none is typed and the page is
  // ready to take one.
  waiting() {
    return !this.ended && this.keysReady && this.keys.waiting();
  }
}

// The run on screen, if any.
export class Runs {
  // files: the ProgramFiles; view: the view of the run on screen;
  // starting(run): makes the page ready for a run, and returns what the
  // program's start waits for (a Promise, or nothing); up(): as for Run.
  constructor({files, view, starting, up}) {
    this.files = files;
    this.view = view;
    this.starting = starting;
    this.up = up;
    this.current = null;
  }

  // Starts a program, leaving any that still runs: a Promise of its exit
  // status (null for a run left for another), rejected with the reason when
  // it cannot start.  options: env, environment variables added for it; at,
  // the Unix second its clock starts at.
  start(name, options = {}) {
    const previous = this.current;
    const run = new Run(name, options, this.view, this.up, () => this.files.driverFile(name));
    this.current = run;
    if (previous !== null) previous.leave();
    // What the page makes ready before the program starts, whether or not
    // it can be.
    const ready = Promise.resolve(this.starting(run)).catch(() => {});
    Promise.all([this.files.factory(name), this.files.module(name), ready])
        .then(([factory, module]) => run.launch(factory, module), (error) => run.fail(error));
    return run.finished;
  }

  // Leaves the run on screen, if any: nothing runs.
  leave() {
    if (this.current === null) return;
    this.current.leave();
    this.current = null;
  }

  // Bytes typed for the run on screen, while it runs.
  type(bytes) {
    if (this.current !== null && !this.current.ended) this.current.keys.push(bytes);
  }

  // Ends the wait without a time limit of the run on screen, if it runs,
  // so that its display looks at the page again.
  wake() {
    if (this.current !== null && !this.current.ended) this.current.keys.wake();
  }
}
