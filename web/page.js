// The page that runs the programs in a browser: a canvas for rootplot's
// screen, a terminal widget for the programs' text and keys, and a bar that
// says what is going on.  This module puts the page's parts together:
//
//   runs.js      the runs of the programs, and the run on screen
//   files.js     a program's files, loaded and compiled
//   keys.js      the keys typed for a run
//   stage.js     the screen's canvases and the terminal's box
//   terminal.js  the terminal widget, loaded on first use
//   transcript.js  the programs' text for a screen reader
//   bar.js       the status, the hint, the clock and the controls
//   controls.js  what the controls and the keys around a run do
//   links.js     the picker's links, the address, Back and Forward
//   source.js    a program's source, shown in place of its run
//   offline.js   the service worker that keeps the site
//
// Each program is NAME.js and NAME.wasm beside this page, built as a factory
// (window.crt16_NAME) that starts a fresh instance of the program on every
// call.  The page is the program's terminal: console/console_web.js,
// displays/web/web_display.js and graphics/driver_file_web.pre.js describe
// what it hands each instance.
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

import {afterPaint, markOnce} from './browser.js';
import {Bar} from './bar.js';
import {connectControls} from './controls.js';
import {ProgramFiles} from './files.js';
import {Links, notASecond} from './links.js';
import {Offline} from './offline.js';
import {Runs} from './runs.js';
import {SourceView} from './source.js';
import {Stage} from './stage.js';
import {TerminalWidget} from './terminal.js';
import {Transcript} from './transcript.js';

// How long a text program's start and its keys wait for the terminal
// widget to open (terminal.opened).
const WIDGET_WAIT_MS = 1000;

const bar = new Bar();
const offline = new Offline({
  failed: (error) => bar.notice(`${error.message}; the site is not kept for use offline.`),
  waiting: () => bar.newVersion(),
});
// Whether the run on screen takes the keys: while it runs.
const takesKeys = () => runs.current !== null && !runs.current.ended;
const terminal = new TerminalWidget(document.getElementById('terminal'),
                                    document.getElementById('stage'), {
                                      typed: (bytes) => runs.type(bytes),
                                      // Said for a run that is still on.
                                      failed: (error) => takesKeys() && bar.widgetFailed(error.message),
                                      takesKeys,
                                    });
// A program that waits for a key sizes its screen in the new room now.
const stage = new Stage(terminal, {resized: () => runs.wake(), typed: (bytes) => runs.type(bytes),
                                   takesKeys});
const transcript = new Transcript(document.getElementById('transcript'));

// The focus once the screen has gone at a run's end: where it was, unless
// that was the screen, in which case it goes to "Run again".
function keepFocusSeen() {
  const at = document.activeElement;
  if (at === null || at === document.body || at.closest('[hidden]') !== null) bar.againButton.focus();
}

// What the run on screen shows, and where.
const view = {
  write(bytes) {
    terminal.with((t) => t.write(bytes, () => markOnce('crt16-first-text')));
    transcript.write(bytes);
  },
  waitsForKey(waits) {
    if (waits) transcript.flush();
    // For measurements: everything written before the first key wait is in
    // the widget once an empty write after it is done.
    if (waits) terminal.with((t) => t.write('', () => markOnce('crt16-screen-text')), false);
    bar.waitsForKey(waits);
  },
  // Under a screen the keys are typed on the screen itself, once it has
  // been painted; elsewhere in the terminal widget.
  openKeys() {
    if (!stage.screen.hidden) return afterPaint();
    // Without the widget, or while it is late, its box takes the keys.
    return terminal.opened(WIDGET_WAIT_MS);
  },
  focusKeys() {
    if (!stage.screen.hidden) stage.focusScreen();
    else terminal.focus();
  },
  clockSettled(run) {
    links.remember(run.name, run.second);
  },
  screenOpen() {
    stage.clearScreen();
    stage.showScreen(true);
    return true;
  },
  screenPresent(image, first) {
    stage.present(image, first);
    bar.screenShown();
    // The latest frame's time, for measurements.
    performance.clearMarks('crt16-screen-frame');
    performance.mark('crt16-screen-frame');
  },
  screenRoom: () => stage.roomNow,
  screenFit(kind, width, height) {
    stage.fit(kind, width, height);
  },
  screenPresentShrunk(image) {
    stage.presentShrunk(image);
  },
  screenDescribe(words) {
    stage.describe(words);
  },
  screenClose() {
    stage.showScreen(false);
  },
  ended(run, status) {
    crt16.status = status;
    transcript.flush();
    bar.ended(run.name, status);
    stage.showScreen(false);
    keepFocusSeen();
    offline.keep();
  },
  failed(run, error) {
    crt16.error = error.message;
    bar.failed(error.message);
    stage.showScreen(false);
    keepFocusSeen();
  },
  stopped(run, what) {
    bar.stopped(run.name, what);
  },
};

const files = new ProgramFiles();
const runs = new Runs({
  files,
  view,
  // The page made ready for a run: nothing of the one before is shown.
  starting(run) {
    source.hide();
    crt16.status = null;
    crt16.error = null;
    const text = !links.screens.includes(run.name);
    terminal.retry();
    terminal.with((t) => t.reset(), text);
    transcript.clear();
    stage.showScreen(false);
    const coming = [[`${run.name}.js`, files.factory(run.name)],
                    [`${run.name}.wasm`, files.module(run.name)]];
    if (text) coming.push(['the terminal widget (xterm.js)', terminal.load()]);
    bar.running(run.name, run.at, coming);
    links.showing(run.name);
    // A text program starts once the widget is open (or cannot be): the
    // widget's set-up, most of the page's start, then never waits behind
    // the program's, which is short, and the program writes its first
    // screen to an open widget.  It waits WIDGET_WAIT_MS at most: a widget
    // whose file stalls must not hold back the program and its text, which
    // the transcript gives a screen reader whether or not the widget opens.
    return text ? terminal.opened(WIDGET_WAIT_MS) : null;
  },
  // The program on screen is up: the rest of the site may come now.
  up: () => offline.keep(),
});

function run(name, options = {}) {
  if (!links.programs.includes(name)) {
    return Promise.reject(new Error(`no program "${name}"; there are ${links.programs.join(', ')}`));
  }
  const why = options.at === undefined ? null : notASecond(options.at);
  if (why !== null) return Promise.reject(new Error(`${options.at} is not a time: ${why}`));
  return runs.start(name, options);
}

// The picker and nothing running: what the bare address shows, saying text
// when it is given.
function showPicker(text) {
  source.hide();
  leaveRun();
  bar.picker();
  links.showing(null);
  if (text !== undefined) bar.say(text);
}

// Nothing runs, and nothing of the last run is shown.
function leaveRun() {
  runs.leave();
  crt16.status = null;
  crt16.error = null;
  terminal.with((t) => t.reset(), false);
  transcript.clear();
  stage.showScreen(false);
}

// A program's source in place of its run, which is left.
const source = new SourceView({failed: (text) => bar.say(`${text}.`)});
function showSource(name) {
  leaveRun();
  bar.source(name);
  links.showing(name, 'source');
  return source.show(name, links.address(name, null)).then((lines) => {
    if (lines !== null) bar.sourceShown(name, lines);
  });
}

const links = new Links({open: run, picker: showPicker, source: showSource});
const shareLink = () => {
  const current = runs.current;
  return current === null || current.second === null ? null
                                                      : links.address(current.name, current.second);
};
// What "Share this run" shares: the link of its numbers, or, for a run
// that has none (it could not start, or has not read its clock yet), the
// program's own address, saying why.
const share = () => {
  const link = shareLink();
  const current = runs.current;
  if (link !== null || current === null) return {link, why: null};
  const why = current.ended ? 'This run could not start, so it has no numbers to share'
                            : 'This run has not drawn its numbers yet';
  return {link: links.address(current.name, null), why: `${why}: the link starts the program afresh`};
};
connectControls({bar, stage, runs, run, share, update: () => offline.load()});

const crt16 = {
  get terminal() {
    return terminal.terminal;
  },
  screen: stage.screen,
  status: null,
  error: null,
  get output() {
    return runs.current === null ? new Uint8Array(0) : runs.current.output();
  },
  get waiting() {
    return runs.current !== null && runs.current.waiting();
  },
  get unread() {
    return runs.current === null ? 0 : runs.current.keys.bytes.length;
  },
  get shareLink() {
    return shareLink();
  },
  offline: offline.kept,
  run,
};
window.crt16 = crt16;

links.follow();
if (runs.current === null) offline.keep();
