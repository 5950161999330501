// The program's start in a browser (linked into each program with --pre-js,
// beside console/console_web.js).
//
// main runs through Asyncify and sleeps in getch until the page has a key.
// When a main that has slept returns, emscripten 3.1.6 does not end the
// program: the exit handlers (the console's last flush, the display's close)
// never run and Module.onExit never hears the status.  So main is started
// here rather than by the runtime, and what it returns ends the program as
// exit() does.  A program that calls exit() itself ends there as usual.
// The page hears the status through Module.onExit.
Module['noInitialRun'] = true;

// A layer that found the run failed (graphics/exit_status_web.cpp) sets
// Module.crt16RunFailed: a run that would end with 0 then ends with 1.
var crt16PageOnExit = Module['onExit'];
Module['onExit'] = function(status) {
  if (crt16PageOnExit) crt16PageOnExit(status === 0 && Module['crt16RunFailed'] ? 1 : status);
};

Module['onRuntimeInitialized'] = function() {
  var ended = function(error) {
    handleException(error);
  };
  try {
    var status = _main(0, 0);
    if (Asyncify.currData) {
      // main sleeps: it returns once the last sleep is over.
      Asyncify.whenDone().then(function(status) {
        exit(status);
      }).catch(ended);
    } else {
      exit(status);
    }
  } catch (error) {
    ended(error);
  }
};

// The program's clock.  Every reading of the time of day in the runtime
// (time(), gettimeofday(), clock_gettime(CLOCK_REALTIME)) asks Date, so this
// Date, which the runtime sees in place of the browser's, is the program's
// clock: where the page gives crt16Page.clockStart (milliseconds since
// 1970), it starts there when the program starts and runs on; otherwise it
// is the browser's.  crt16Page.clockRead hears each reading, so the page
// knows the second the program saw.
var Date = (function(BrowserDate) {
  var page = Module['crt16Page'] || {};
  var start = page['clockStart'];
  var offset = typeof start === 'number' ? start - BrowserDate.now() : 0;
  var now = function() {
    var ms = BrowserDate.now() + offset;
    if (page['clockRead']) page['clockRead'](ms);
    return ms;
  };
  class ProgramDate extends BrowserDate {
    constructor(...args) {
      if (args.length === 0) super(now());
      else super(...args);
    }

    static now() {
      return now();
    }
  }
  return ProgramDate;
})(globalThis.Date);
