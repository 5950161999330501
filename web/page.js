// The page that runs the programs in a browser: a terminal widget for their
// text and keys, a canvas for rootplot's screen, and a line that says how a
// program ended.  `index.html?program=NAME` starts NAME at once.
//
// Each program is NAME.js and NAME.wasm beside this page, built as a factory
// (window.crt16_NAME) that starts a fresh instance of the program on every
// call.  The page is the program's terminal: console/console_web.js and
// displays/web/web_display.js describe what it hands each instance.
//
// window.crt16, for tests and for the curious:
//   terminal        the xterm.js Terminal the programs write to
//   screen          the canvas, 640x480 pixels
//   status          null while a program runs (and before the first one),
//                   then its exit status
//   output          the bytes the current program has written, unchanged
//   waiting         true while the program waits for a key and none is typed
//   unread          how many bytes typed for the current program it has not
//                   read (left over when it ended)
//   run(name[, {env}])
//                   starts a program, leaving any that still runs, and
//                   returns a Promise of its exit status (null for a
//                   program left for another); env holds environment
//                   variables added for it
'use strict';

(() => {
  // The programs are those the picker offers.
  const PROGRAMS = [...document.querySelectorAll('nav a')].map((link) => link.dataset.program);
  const WIDTH = 640;
  const HEIGHT = 480;
  // A program ended by abort() ends as by the signal SIGABRT does in a shell.
  const ABORTED = 128 + 6;
  const ENTER = 13;

  const screen = document.getElementById('screen');
  const context = screen.getContext('2d', {alpha: false});
  const terminalBox = document.getElementById('terminal');
  const statusLine = document.getElementById('status');
  const againButton = document.getElementById('again');
  const anyKeyButton = document.getElementById('any-key');
  const encoder = new TextEncoder();

  // 80 columns as on a terminal, in a smaller font where the window is too
  // narrow for them (a monospace cell is about 0.6 of the font size wide).
  const terminalFontSize = () =>
    Math.max(8, Math.min(16, Math.floor((document.documentElement.clientWidth - 32) / 49)));
  const terminal = new Terminal({
    cols: 80,
    rows: 25,
    cursorBlink: true,
    fontFamily: 'DejaVu Sans Mono, Menlo, Consolas, monospace',
    fontSize: terminalFontSize(),
    scrollback: 1000,
  });

  // Opening the widget takes tens of milliseconds, so a program named in the
  // address starts first, and the widget opens when the program first writes,
  // waits for a key or ends; a page without a program opens it at once.
  let opened = false;
  function openTerminal() {
    if (opened) return;
    opened = true;
    terminal.open(terminalBox);
    terminal.focus();
  }

  // Marks the first time something happens on this page, for measurements.
  function markOnce(name) {
    if (performance.getEntriesByName(name).length === 0) performance.mark(name);
  }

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

    // True while a wait without a time limit is on.
    waiting() {
      return this.waiter !== null && this.waiter.forever;
    }
  }

  // The largest whole number of device pixels per screen pixel that fits
  // the window; a window narrower than the screen shows it shrunk to fit.
  function fitScreen() {
    const ratio = window.devicePixelRatio || 1;
    const top = screen.getBoundingClientRect().top + window.scrollY;
    const below = document.getElementById('bar').offsetHeight + 16;
    const width = document.documentElement.clientWidth - 32;
    const height = window.innerHeight - top - below;
    const factor = Math.floor(Math.min((width * ratio) / WIDTH, (height * ratio) / HEIGHT));
    const scale = factor >= 1 ? factor / ratio : Math.min(width / WIDTH, height / HEIGHT);
    screen.style.width = `${WIDTH * scale}px`;
    screen.style.height = `${HEIGHT * scale}px`;
  }

  let current = null;  // the Run on screen

  class Run {
    constructor(name, env) {
      this.name = name;
      this.env = env;
      this.keys = new KeyQueue();
      this.chunks = [];
      this.ended = false;
      this.finished = new Promise((resolve) => {
        this.resolve = resolve;
      });
    }

    // What the program's console and display call (console/console_web.js,
    // displays/web/web_display.js).  A run that was left gets nothing more.
    host() {
      return {
        env: this.env,
        write: (fd, bytes) => {
          if (current !== this) return;
          openTerminal();
          this.chunks.push(bytes);
          terminal.write(bytes, () => markOnce('crt16-first-text'));
        },
        nextByte: (timeoutMs) => {
          // A look without a wait (0) is no wait for keys yet.
          if (timeoutMs !== 0) openTerminal();
          if (timeoutMs < 0) markOnce('crt16-key-wait');
          return this.keys.next(timeoutMs);
        },
        screenOpen: () => {
          if (current !== this) return false;
          screen.hidden = false;
          terminalBox.classList.add('behind');
          fitScreen();
          return true;
        },
        screenPresent: (image, first) => {
          if (current !== this) return;
          context.putImageData(image, 0, first);
          // The latest frame's time, for measurements.
          performance.clearMarks('crt16-screen-frame');
          performance.mark('crt16-screen-frame');
        },
        screenClose: () => {
          if (current === this) closeScreen();
        },
      };
    }

    end(status) {
      if (this.ended) return;
      this.ended = true;
      if (current === this) {
        openTerminal();
        crt16.status = status;
        closeScreen();
        statusLine.textContent = `${this.name} ended with exit status ${status}.`;
        againButton.hidden = false;
        anyKeyButton.disabled = true;
      }
      this.resolve(status);
    }

    // Another program took the page; this one is never heard from again.
    leave() {
      this.ended = true;
      this.resolve(null);
    }

    abort(what) {
      if (this.ended) return;
      console.error(`${this.name} stopped:`, what);
      this.end(ABORTED);
    }
  }

  function closeScreen() {
    screen.hidden = true;
    terminalBox.classList.remove('behind');
    terminal.focus();
  }

  const factories = new Map();

  // The factory of a program, once NAME.js has loaded: the script the page
  // started loading for its address (index.html), or one added now.
  function loadProgram(name) {
    if (!factories.has(name)) {
      factories.set(name, new Promise((resolve, reject) => {
        let script = document.querySelector(`script[data-program="${name}"]`);
        const loaded = () => resolve(window[`crt16_${name}`]);
        const failed = () => {
          factories.delete(name);
          script.remove();
          reject(new Error(`cannot load ${name}.js`));
        };
        if (script === null) {
          script = document.createElement('script');
          script.src = `${name}.js`;
          script.dataset.program = name;
          document.head.append(script);
        } else if (script.dataset.state === 'loaded') {
          return loaded();
        } else if (script.dataset.state === 'failed') {
          return failed();
        }
        script.addEventListener('load', loaded);
        script.addEventListener('error', failed);
      }));
    }
    return factories.get(name);
  }

  function run(name, options = {}) {
    if (!PROGRAMS.includes(name))
      return Promise.reject(new Error(`no program "${name}"; there are ${PROGRAMS.join(', ')}`));
    const previous = current;
    const started = new Run(name, options.env || {});
    current = started;
    if (previous !== null) previous.leave();

    crt16.status = null;
    terminal.reset();
    closeScreen();
    statusLine.textContent = `${name} is running.`;
    againButton.hidden = true;
    anyKeyButton.disabled = false;
    for (const link of document.querySelectorAll('nav a')) {
      if (link.dataset.program === name) link.setAttribute('aria-current', 'page');
      else link.removeAttribute('aria-current');
    }

    loadProgram(name).then((factory) => {
      if (current !== started) return;
      factory({
        crt16Page: started.host(),
        thisProgram: name,
        onExit: (status) => started.end(status),
        onAbort: (what) => started.abort(what),
      }).catch((error) => started.abort(error));
    }, (error) => {
      if (current !== started) return;
      statusLine.textContent = error.message;
      started.end(ABORTED);
    });
    return started.finished;
  }

  terminal.onData((data) => {
    if (current !== null && !current.ended) current.keys.push(encoder.encode(data));
  });

  // Clicking the screen keeps the keys going to the terminal.
  screen.addEventListener('mousedown', (event) => {
    event.preventDefault();
    terminal.focus();
  });

  // On a touch screen, a button is the key.
  if (window.matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0)
    anyKeyButton.hidden = false;
  anyKeyButton.addEventListener('mousedown', (event) => event.preventDefault());
  anyKeyButton.addEventListener('click', () => {
    if (current !== null && !current.ended) current.keys.push([ENTER]);
  });

  againButton.addEventListener('click', () => {
    if (current !== null) run(current.name);
  });

  function runFromAddress() {
    const name = new URLSearchParams(window.location.search).get('program');
    if (name === null) return;
    if (PROGRAMS.includes(name)) run(name);
    else statusLine.textContent = `There is no program "${name}". Pick one of ${PROGRAMS.join(', ')}.`;
  }

  for (const link of document.querySelectorAll('nav a')) {
    link.addEventListener('click', (event) => {
      event.preventDefault();
      window.history.pushState(null, '', link.href);
      run(link.dataset.program);
    });
  }
  window.addEventListener('popstate', runFromAddress);
  window.addEventListener('resize', () => {
    terminal.options.fontSize = terminalFontSize();
    if (!screen.hidden) fitScreen();
  });

  const crt16 = {
    terminal,
    screen,
    status: null,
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
      return current !== null && !current.ended && current.keys.waiting();
    },
    get unread() {
      return current === null ? 0 : current.keys.bytes.length;
    },
    run,
  };
  window.crt16 = crt16;

  runFromAddress();
  if (current === null) openTerminal();
})();
