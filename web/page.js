// The page that runs the programs in a browser: a canvas for rootplot's
// screen, a terminal widget for the programs' text and keys, and a bar that
// says what is going on.  `index.html?program=NAME` starts NAME at once;
// `&at=SECONDS` starts its clock at that Unix second.
//
// Each program is NAME.js and NAME.wasm beside this page, built as a factory
// (window.crt16_NAME) that starts a fresh instance of the program on every
// call.  The page is the program's terminal: console/console_web.js and
// displays/web/web_display.js describe what it hands each instance.  The
// page fetches and compiles NAME.wasm itself, so that what goes wrong with a
// file is said with the file's name.
//
// The terminal widget (xterm.js) is loaded only for a program that writes
// text, or once rootplot's screen has been painted and a key is awaited.
//
// window.crt16, for tests and for the curious:
//   terminal        the xterm.js Terminal the programs write to (null until
//                   it is loaded)
//   screen          the canvas, 640x480 pixels
//   status          null while a program runs (and before the first one),
//                   then its exit status
//   error           why the last program could not start, or null
//   output          the bytes the current program has written, unchanged
//   waiting         true while the program waits for a key, none is typed
//                   and the page is ready to take one
//   unread          how many bytes typed for the current program it has not
//                   read (left over when it ended)
//   shareLink       the address that shows the run on screen again
//   offline         a Promise that resolves once the whole site is kept for
//                   use without the network (false where it cannot be)
//   run(name[, {env, at}])
//                   starts a program, leaving any that still runs, and
//                   returns a Promise of its exit status (null for a
//                   program left for another), rejected with the reason
//                   when it cannot start; env holds environment variables
//                   added for it, at the Unix second its clock starts at
'use strict';

(() => {
  // The programs are those the picker offers.
  const PROGRAMS = [...document.querySelectorAll('nav a')].map((link) => link.dataset.program);
  // The programs that show a screen rather than text.
  const SCREEN_PROGRAMS = ['rootplot'];
  const TITLE = 'crt16';
  const WIDTH = 640;
  const HEIGHT = 480;
  // A program ended by abort() ends as by the signal SIGABRT does in a shell.
  const ABORTED = 128 + 6;
  const ENTER = 13;

  const $ = (id) => document.getElementById(id);
  const screen = $('screen');
  const context = screen.getContext('2d', {alpha: false});
  const shrunk = $('shrunk');
  const shrunkContext = shrunk.getContext('2d', {alpha: false});
  const stage = $('stage');
  const terminalBox = $('terminal');
  const statusLine = $('status');
  const hintLine = $('hint');
  const clockLine = $('clock');
  const againButton = $('again');
  const anyKeyButton = $('any-key');
  const saveButton = $('save');
  const shareButton = $('share');
  const shareLinkBox = $('share-link');
  const fullscreenButton = $('fullscreen');
  const encoder = new TextEncoder();
  const touch = window.matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;

  // Marks the first time something happens on this page, for measurements.
  function markOnce(name) {
    if (performance.getEntriesByName(name).length === 0) performance.mark(name);
  }

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = resolve;
      script.onerror = () => reject(new Error(`cannot load ${src}`));
      document.head.append(script);
    });
  }

  function loadStyle(href) {
    return new Promise((resolve, reject) => {
      const link = document.createElement('link');
      link.rel = 'stylesheet';
      link.href = href;
      link.onload = resolve;
      link.onerror = () => reject(new Error(`cannot load ${href}`));
      document.head.append(link);
    });
  }

  // Resolves once the browser has painted what is on the page now.
  function afterPaint() {
    return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }

  // ---------------------------------------------------------------------
  // The terminal widget, loaded on first use.

  let terminal = null;
  let terminalLoad = null;

  // 80 columns as on a terminal where they fit at a readable size (a
  // monospace cell is about 0.6 of the font size wide); where they do not,
  // the widget keeps the readable size and scrolls inside its box.
  const terminalFontSize = () => Math.max(12, Math.min(16, Math.floor(stage.clientWidth / 49)));

  function loadTerminal() {
    if (terminalLoad === null) {
      terminalLoad = Promise.all([loadScript('xterm.js'), loadStyle('xterm.css')]).then(() => {
        terminal = new Terminal({
          cols: 80,
          rows: 25,
          cursorBlink: true,
          fontFamily: 'DejaVu Sans Mono, Menlo, Consolas, monospace',
          fontSize: terminalFontSize(),
          scrollback: 1000,
        });
        terminal.onData((data) => {
          if (current !== null && !current.ended) current.keys.push(encoder.encode(data));
        });
        terminal.open(terminalBox);
        terminal.focus();
        return terminal;
      });
      terminalLoad.catch((error) => say(`The terminal widget cannot be loaded: ${error.message}.`));
    }
    return terminalLoad;
  }

  // Runs fn with the terminal in order with what was asked before, loading
  // the widget unless only a loaded one is wanted.
  function withTerminal(fn, load = true) {
    if (terminalLoad === null && !load) return;
    loadTerminal().then(fn, () => {});
  }

  // ---------------------------------------------------------------------
  // The bytes typed for one program, as a terminal's input queue holds them.

  class KeyQueue {
    constructor() {
      this.bytes = [];
      this.waiter = null;
    }

    push(bytes) {
      for (const byte of bytes) this.bytes.push(byte);
      if (this.waiter !== null && this.bytes.length > 0) {
        const waiter = this.waiter;
        this.waiter = null;
        clearTimeout(waiter.timer);
        waiter.resolve(this.bytes.shift());
      }
    }

    // A Promise of the next byte, or of -1 when none came within timeoutMs
    // (-1: no limit).
    next(timeoutMs) {
      if (this.bytes.length > 0) return Promise.resolve(this.bytes.shift());
      if (timeoutMs === 0) return Promise.resolve(-1);
      return new Promise((resolve) => {
        const waiter = {resolve, timer: undefined, forever: timeoutMs < 0};
        if (timeoutMs > 0) {
          waiter.timer = setTimeout(() => {
            if (this.waiter === waiter) this.waiter = null;
            resolve(-1);
          }, timeoutMs);
        }
        this.waiter = waiter;
      });
    }

    // Ends a wait without a time limit as if nothing came, so that the
    // program looks at its screen again.
    wake() {
      if (this.waiter === null || !this.waiter.forever) return;
      const waiter = this.waiter;
      this.waiter = null;
      waiter.resolve(-1);
    }

    // True while a wait without a time limit is on.
    waiting() {
      return this.waiter !== null && this.waiter.forever;
    }
  }

  // ---------------------------------------------------------------------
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
  let shrinkSize = null;

  function fitScreen() {
    const ratio = window.devicePixelRatio || 1;
    const fit = Math.min((stage.clientWidth * ratio) / WIDTH, (stage.clientHeight * ratio) / HEIGHT);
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
    screen.dataset.fit = kind;
    screen.style.width = `${(WIDTH * scale) / ratio}px`;
    screen.style.height = `${(HEIGHT * scale) / ratio}px`;
    const changed = (size === null) !== (shrinkSize === null) ||
                    (size !== null && (size.width !== shrinkSize.width || size.height !== shrinkSize.height));
    shrinkSize = size;
    if (!changed) return;
    shrunk.hidden = true;
    // A program that waits for a key hands over the new size's picture now.
    if (current !== null && !current.ended) current.keys.wake();
  }

  function showShrunk(image) {
    if (shrinkSize === null || image.width !== shrinkSize.width || image.height !== shrinkSize.height)
      return;
    if (shrunk.width !== image.width || shrunk.height !== image.height) {
      shrunk.width = image.width;
      shrunk.height = image.height;
    }
    shrunkContext.putImageData(image, 0, 0);
    shrunk.hidden = screen.hidden;
  }

  // ---------------------------------------------------------------------
  // A program's files.

  // Why a file the page asked for did not come, from a second look at it.
  async function whyNotLoaded(file) {
    let response;
    try {
      response = await fetch(file, {cache: 'no-store'});
    } catch {
      return navigator.onLine === false
        ? 'this device is offline and the page has no copy of it kept'
        : 'the server cannot be reached';
    }
    if (!response.ok) return `the server answered ${response.status} ${response.statusText}`.trim();
    const bytes = await response.arrayBuffer();
    if (bytes.byteLength === 0) return 'the file is empty';
    return 'the file is damaged or cut short';
  }

  class LoadError extends Error {}

  const factories = new Map();
  const scriptErrors = new Map();
  window.addEventListener('error', (event) => {
    const match = /([a-z]+)\.js$/.exec(event.filename || '');
    if (match !== null) scriptErrors.set(match[1], event.message);
  });

  // The factory of a program, once NAME.js has loaded: the script the page
  // started loading for its address (index.html), or one added now.
  function loadFactory(name) {
    if (!factories.has(name)) {
      const file = `${name}.js`;
      const promise = new Promise((resolve, reject) => {
        let script = document.querySelector(`script[data-program="${name}"]`);
        const loaded = () => {
          const factory = window[`crt16_${name}`];
          if (typeof factory === 'function') return resolve(factory);
          const error = scriptErrors.get(name);
          whyNotLoaded(file).then((why) => reject(new LoadError(
              `${file} cannot run: ${why === 'the file is empty' ? why : 'it is damaged or cut short'}` +
              (error ? ` (${error})` : ''))));
        };
        const failed = () => {
          whyNotLoaded(file).then((why) => reject(new LoadError(`${file} cannot be loaded: ${why}`)));
        };
        if (script === null) {
          script = document.createElement('script');
          script.src = file;
          script.dataset.program = name;
          document.head.append(script);
        } else if (script.dataset.state === 'loaded') {
          return loaded();
        } else if (script.dataset.state === 'failed') {
          return failed();
        }
        script.addEventListener('load', loaded);
        script.addEventListener('error', failed);
      });
      // A failure is tried afresh next time: the file may be there by then.
      promise.catch(() => {
        factories.delete(name);
        document.querySelector(`script[data-program="${name}"]`)?.remove();
      });
      factories.set(name, promise);
    }
    return factories.get(name);
  }

  const modules = new Map();

  // NAME.wasm, compiled once for every run of the program.
  function loadModule(name) {
    if (!modules.has(name)) {
      const file = `${name}.wasm`;
      const early = window.crt16Early && window.crt16Early.name === name ? window.crt16Early.module
                                                                          : Promise.reject();
      window.crt16Early = undefined;
      const promise = early.catch(async () => {
        if (typeof WebAssembly !== 'object')
          throw new LoadError('This browser cannot run the programs: it has no WebAssembly');
        let response;
        try {
          response = await fetch(file, {credentials: 'same-origin'});
        } catch {
          throw new LoadError(`${file} cannot be loaded: ${await whyNotLoaded(file)}`);
        }
        if (!response.ok) {
          throw new LoadError(`${file} cannot be loaded: the server answered ` +
                              `${response.status} ${response.statusText}`.trim());
        }
        const bytes = await response.arrayBuffer();
        if (bytes.byteLength === 0) throw new LoadError(`${file} cannot run: the file is empty`);
        try {
          return await WebAssembly.compile(bytes);
        } catch (error) {
          throw new LoadError(`${file} cannot run: it is not a whole WebAssembly module ` +
                              `(${bytes.byteLength} bytes; ${error.message})`);
        }
      });
      promise.catch(() => modules.delete(name));
      modules.set(name, promise);
    }
    return modules.get(name);
  }

  // ---------------------------------------------------------------------
  // A run of a program.

  let current = null;  // the Run on screen

  class Run {
    constructor(name, options) {
      this.name = name;
      this.env = options.env || {};
      this.at = Number.isFinite(options.at) ? Math.floor(options.at) : null;
      this.keys = new KeyQueue();
      this.chunks = [];
      this.ended = false;
      this.keysReady = false;
      this.second = this.at;
      this.finished = new Promise((resolve, reject) => {
        this.resolve = resolve;
        this.reject = reject;
      });
    }

    // What the program's console and display call (console/console_web.js,
    // displays/web/web_display.js).  A run that was left gets nothing more.
    host() {
      return {
        env: this.env,
        clockStart: this.at === null ? undefined : this.at * 1000,
        // The second a run's numbers come from: the clock's last reading
        // before the program first waits for a key or ends (it also reads
        // the clock while its runtime starts, which may be a second before).
        clockRead: (ms) => {
          this.lastRead = ms;
        },
        write: (fd, bytes) => {
          if (current !== this) return;
          this.chunks.push(bytes);
          withTerminal((t) => t.write(bytes, () => markOnce('crt16-first-text')));
        },
        nextByte: (timeoutMs) => {
          // A look without a wait (0) is no wait for keys yet.
          if (timeoutMs !== 0 && current === this) this.readyForKeys();
          if (timeoutMs < 0) {
            this.settleClock();
            markOnce('crt16-key-wait');
            if (current === this) hint(touch ? 'Any key ends it.' : 'A key ends it.');
            // The program on screen is up: the rest of the site may come now.
            keepOffline();
          }
          return this.keys.next(timeoutMs).then((byte) => {
            if (current === this && byte >= 0) hint('');
            return byte;
          });
        },
        screenOpen: () => {
          if (current !== this) return false;
          // The cleared screen, until the program's first frame comes.
          context.fillStyle = '#000';
          context.fillRect(0, 0, WIDTH, HEIGHT);
          showScreen(true);
          return true;
        },
        screenPresent: (image, first) => {
          if (current !== this) return;
          context.putImageData(image, 0, first);
          saveButton.hidden = false;
          // The latest frame's time, for measurements.
          performance.clearMarks('crt16-screen-frame');
          performance.mark('crt16-screen-frame');
        },
        screenShrink: () => (current === this ? shrinkSize : null),
        screenPresentShrunk: (image) => {
          if (current === this) showShrunk(image);
        },
        screenClose: () => {
          if (current === this) showScreen(false);
        },
      };
    }

    settleClock() {
      if (this.second !== null || this.lastRead === undefined) return;
      this.second = Math.floor(this.lastRead / 1000);
      if (current === this) rememberRun(this);
    }

    // Keys go to the terminal widget.  Under a screen it opens once the
    // screen has been painted, so the picture comes first.
    readyForKeys() {
      if (this.keysReady || this.preparing) return;
      this.preparing = true;
      const painted = screen.hidden ? Promise.resolve() : afterPaint();
      painted.then(loadTerminal).then((t) => {
        if (current !== this) return;
        t.focus();
        this.keysReady = true;
      }, () => {});
    }

    end(status) {
      if (this.ended) return;
      this.settleClock();
      this.ended = true;
      if (current === this) {
        crt16.status = status;
        showScreen(false);
        statusLine.textContent = `${this.name} ended with exit status ${status}.`;
        hint(touch ? '' : 'Enter or Space runs it again.');
        againButton.hidden = false;
        anyKeyButton.disabled = true;
        keepOffline();
      }
      this.resolve(status);
    }

    // The program could not start: the page says why, in place of a status.
    fail(error) {
      if (this.ended) return;
      this.ended = true;
      if (current === this) {
        crt16.error = error.message;
        showScreen(false);
        statusLine.textContent = `${error.message}.`;
        hint('');
        againButton.hidden = false;
        anyKeyButton.disabled = true;
      }
      this.reject(error);
    }

    // Another program took the page; this one is never heard from again.
    leave() {
      this.ended = true;
      this.resolve(null);
    }

    abort(what) {
      if (this.ended) return;
      if (what instanceof LoadError) return this.fail(what);
      console.error(`${this.name} stopped:`, what);
      this.end(ABORTED);
      if (current === this) statusLine.textContent = `${this.name} stopped: ${what}.`;
    }
  }

  function say(text) {
    statusLine.textContent = text;
  }

  function hint(text) {
    hintLine.textContent = text;
  }

  function showScreen(shown) {
    screen.hidden = !shown;
    if (!shown) shrunk.hidden = true;
    terminalBox.classList.toggle('behind', shown);
    if (shown) fitScreen();
    else if (terminal !== null) terminal.focus();
  }

  // The address of a run, for Back and Forward and for others to open.
  function runAddress(name, second) {
    const url = new URL(window.location.href);
    url.search = '';
    url.hash = '';
    url.searchParams.set('program', name);
    if (second !== null) url.searchParams.set('at', String(second));
    return url.href;
  }

  // The history entry of a run keeps the second its clock started at, so
  // that Back and Forward show the same numbers again.
  function rememberRun(run) {
    const state = window.history.state || {};
    if (state.program === run.name && state.at === run.second) return;
    window.history.replaceState({program: run.name, at: run.second}, '');
  }

  function describeClock(at) {
    if (at === null) return '';
    const when = new Date(at * 1000).toISOString().replace('T', ' ').replace('.000Z', ' UTC');
    return `The clock is fixed: it started at ${when} (${at}).`;
  }

  function run(name, options = {}) {
    if (!PROGRAMS.includes(name))
      return Promise.reject(new Error(`no program "${name}"; there are ${PROGRAMS.join(', ')}`));
    const previous = current;
    const started = new Run(name, options);
    current = started;
    if (previous !== null) previous.leave();

    crt16.status = null;
    crt16.error = null;
    withTerminal((t) => t.reset(), !SCREEN_PROGRAMS.includes(name));
    showScreen(false);
    saveButton.hidden = true;
    shareLinkBox.hidden = true;
    say(`${name} is running.`);
    hint('');
    clockLine.textContent = describeClock(started.at);
    againButton.hidden = true;
    shareButton.hidden = false;
    anyKeyButton.disabled = false;
    document.title = `${name} — ${TITLE}`;
    for (const link of document.querySelectorAll('nav a')) {
      if (link.dataset.program === name) link.setAttribute('aria-current', 'page');
      else link.removeAttribute('aria-current');
    }

    Promise.all([loadFactory(name), loadModule(name)]).then(([factory, module]) => {
      if (current !== started) return;
      factory({
        crt16Page: started.host(),
        thisProgram: name,
        instantiateWasm: (imports, receive) => {
          WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module),
                                                        (error) => started.abort(error));
          return {};
        },
        onExit: (status) => started.end(status),
        onAbort: (what) => started.abort(what),
      }).catch((error) => started.abort(error));
    }, (error) => {
      if (current === started) started.fail(error);
    });
    return started.finished;
  }

  // The picker and nothing running: what the bare address shows.
  function showPicker() {
    if (current !== null) {
      current.leave();
      current = null;
    }
    crt16.status = null;
    crt16.error = null;
    withTerminal((t) => t.reset(), false);
    showScreen(false);
    say('Pick a program.');
    hint('');
    clockLine.textContent = '';
    for (const button of [againButton, saveButton, shareButton]) button.hidden = true;
    shareLinkBox.hidden = true;
    document.title = TITLE;
    for (const link of document.querySelectorAll('nav a')) link.removeAttribute('aria-current');
  }

  // ---------------------------------------------------------------------
  // The controls.

  // Clicking the screen keeps the keys going to the terminal.
  screen.addEventListener('mousedown', (event) => {
    event.preventDefault();
    if (terminal !== null) terminal.focus();
  });

  // A click on a control leaves the keys going to the terminal.
  for (const button of document.querySelectorAll('#controls button'))
    button.addEventListener('mousedown', (event) => event.preventDefault());

  // On a touch screen, a button is the key.
  anyKeyButton.hidden = !touch;
  anyKeyButton.addEventListener('click', () => {
    if (current !== null && !current.ended) current.keys.push([ENTER]);
  });

  function again() {
    if (current !== null) run(current.name, {env: current.env, at: current.at ?? undefined});
  }
  againButton.addEventListener('click', again);

  // After the end, Enter or Space runs the program again, as the button does
  // (seen before the terminal widget, which keeps the keys it takes).
  document.addEventListener('keydown', (event) => {
    if (current === null || !current.ended || event.repeat) return;
    if (event.key !== 'Enter' && event.key !== ' ') return;
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.target instanceof Element && event.target.closest('button, a, input') !== null) return;
    event.preventDefault();
    event.stopPropagation();
    again();
  }, true);

  // The screen as a PNG file of 640x480 pixels, exactly as on the canvas.
  saveButton.addEventListener('click', () => {
    screen.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = 'rootplot.png';
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  });

  shareButton.addEventListener('click', async () => {
    const link = crt16.shareLink;
    if (link === null) return;
    shareLinkBox.href = link;
    shareLinkBox.textContent = link;
    shareLinkBox.hidden = false;
    try {
      await navigator.clipboard.writeText(link);
      hint('The link is copied.');
    } catch {
      hint('The link is below.');
    }
  });

  if (document.fullscreenEnabled) {
    fullscreenButton.hidden = false;
    fullscreenButton.addEventListener('click', () => {
      if (document.fullscreenElement) document.exitFullscreen();
      else document.documentElement.requestFullscreen().catch(() => {});
    });
    document.addEventListener('fullscreenchange', () => {
      fullscreenButton.textContent = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
    });
  }

  // ---------------------------------------------------------------------
  // The address.

  function runFromAddress() {
    const params = new URLSearchParams(window.location.search);
    const name = params.get('program');
    if (name === null) return showPicker();
    if (!PROGRAMS.includes(name)) {
      showPicker();
      say(`There is no program "${name}". Pick one of ${PROGRAMS.join(', ')}.`);
      return;
    }
    const state = window.history.state;
    let at = params.has('at') ? Number(params.get('at')) : undefined;
    if (at === undefined && state && state.program === name && Number.isFinite(state.at))
      at = state.at;
    if (at !== undefined && !Number.isFinite(at)) {
      showPicker();
      say(`"${params.get('at')}" is not a time: at= takes seconds since 1970.`);
      return;
    }
    run(name, {at}).catch(() => {});
  }

  for (const link of document.querySelectorAll('nav a')) {
    link.addEventListener('click', (event) => {
      if (event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey) return;
      event.preventDefault();
      window.history.pushState(null, '', link.href);
      run(link.dataset.program).catch(() => {});
    });
  }
  window.addEventListener('popstate', runFromAddress);
  window.addEventListener('resize', () => {
    if (terminal !== null) terminal.options.fontSize = terminalFontSize();
    if (!screen.hidden) fitScreen();
  });

  // ---------------------------------------------------------------------
  // Offline: a service worker keeps the whole site (sw.js, written by the
  // build with the list of its files).  It is asked for once the program on
  // screen is up, so that its downloads do not slow the start.

  let offlineAsked = false;
  let offlineDone;
  const offline = new Promise((resolve) => {
    offlineDone = resolve;
  });
  function keepOffline() {
    if (offlineAsked) return;
    offlineAsked = true;
    if (!('serviceWorker' in navigator)) return offlineDone(false);
    navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready)
        .then(() => offlineDone(true), () => offlineDone(false));
  }

  const crt16 = {
    get terminal() {
      return terminal;
    },
    screen,
    status: null,
    error: null,
    get output() {
      if (current === null) return new Uint8Array(0);
      const all = new Uint8Array(current.chunks.reduce((size, chunk) => size + chunk.length, 0));
      let at = 0;
      for (const chunk of current.chunks) {
        all.set(chunk, at);
        at += chunk.length;
      }
      return all;
    },
    get waiting() {
      return current !== null && !current.ended && current.keysReady && current.keys.waiting();
    },
    get unread() {
      return current === null ? 0 : current.keys.bytes.length;
    },
    get shareLink() {
      return current === null || current.second === null ? null
                                                          : runAddress(current.name, current.second);
    },
    offline,
    run,
  };
  window.crt16 = crt16;

  runFromAddress();
  if (current === null) keepOffline();
})();
