// The program's start in a browser (linked into each program with --pre-js,
// beside console/console_web.js).
//
// main runs through Asyncify and sleeps in getch until the page has a key.
// When a main that has slept returns, emscripten 3.1.6 does not end the
// program: the exit handlers (the console's last flush, the display's close)
// never run and Module.onExit never hears the status.  So main is started
// here rather than by the runtime, and what it returns ends the program as
// exit() does.  A program that calls exit() itself ends there as usual.
Module['noInitialRun'] = true;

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
