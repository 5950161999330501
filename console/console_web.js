// The console's browser back end, its JavaScript half (linked into each
// program with --js-library).  The page is the program's terminal.  It
// starts a program with Module.crt16Page, an object with:
//
//   write(fd, bytes)     takes the bytes the program wrote to standard output
//                        (fd 1) or standard error (fd 2), as they are: no
//                        line buffering, no decoding, a prompt without a line
//                        end included.  bytes is a Uint8Array of its own.
//   nextByte(timeoutMs)  a Promise of the next byte typed (0..255), or of -1
//                        when none came within timeoutMs milliseconds
//                        (-1: no limit).
//   env                  optional: environment variables, name to value,
//                        added to the program's before main runs.
//   clockStart           optional: the time of day the program's clock
//                        starts at, in milliseconds since 1970; it runs on
//                        from there (console_web.pre.js).
//   clockRead(ms)        optional: hears each reading of the clock.
//
// The C++ half is console/keyboard_web.cpp.

mergeInto(LibraryManager.library, {
  // Writes to standard output and error reach the page unchanged; the
  // library's own version would collect whole lines and drop their ends.
  // Other descriptors are files in the virtual file system, written as the
  // library would.
#if SYSCALLS_REQUIRE_FILESYSTEM
  fd_write__deps: ['$SYSCALLS', '$FS'],
#else
  fd_write__deps: [],
  // Nothing is held back to flush at exit.
  fd_write__postset: '',
#endif
  fd_write: function(fd, iov, iovcnt, pnum) {
    if (fd === 1 || fd === 2) {
      var written = 0;
      for (var i = 0; i < iovcnt; i++) {
        var base = HEAPU32[(iov >> 2) + 2 * i];
        var length = HEAPU32[(iov >> 2) + 2 * i + 1];
        if (length > 0) Module['crt16Page'].write(fd, HEAPU8.slice(base, base + length));
        written += length;
      }
      HEAPU32[pnum >> 2] = written;
      return 0;
    }
#if SYSCALLS_REQUIRE_FILESYSTEM
    try {
      var stream = SYSCALLS.getStreamFromFD(fd);
      HEAPU32[pnum >> 2] = SYSCALLS.doWritev(stream, iov, iovcnt);
      return 0;
    } catch (e) {
      if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
      return e.errno;
    }
#else
    return {{{ cDefine('EBADF') }}};
#endif
  },

#if SYSCALLS_REQUIRE_FILESYSTEM == 0
  // Without a file system the page is all there is: standard input, output
  // and error are its terminal (a character device, so isatty() says yes,
  // as for a terminal), and no other descriptor is open.
  fd_fdstat_get: function(fd, pbuf) {
    if (fd < 0 || fd > 2) return {{{ cDefine('EBADF') }}};
    {{{ makeSetValue('pbuf', C_STRUCTS.__wasi_fdstat_t.fs_filetype, cDefine('__WASI_FILETYPE_CHARACTER_DEVICE'), 'i8') }}};
    return 0;
  },
#endif

  // The time of day in whole seconds is floored, as the C library on Linux
  // gives it: 0.5 s before 1970 is second -1, where the runtime's own
  // versions cut toward zero and so show second 0 for the second before.
  // A time_t here is 32 bits; the page starts no clock outside them.
  $crt16WallClock: function() {
    var ms = Date.now();
    var seconds = Math.floor(ms / 1000);
    return {seconds: seconds, ms: ms - seconds * 1000};
  },
  time__sig: 'ii',
  time__deps: ['$crt16WallClock'],
  time: function(ptr) {
    var seconds = crt16WallClock().seconds;
    if (ptr) HEAP32[ptr >> 2] = seconds;
    return seconds;
  },
  gettimeofday__sig: 'iii',
  gettimeofday__deps: ['$crt16WallClock'],
  gettimeofday: function(ptr) {
    var now = crt16WallClock();
    {{{ makeSetValue('ptr', C_STRUCTS.timeval.tv_sec, 'now.seconds', 'i32') }}};
    {{{ makeSetValue('ptr', C_STRUCTS.timeval.tv_usec, 'Math.floor(now.ms * 1000)', 'i32') }}};
    return 0;
  },
  clock_gettime__sig: 'iii',
  clock_gettime__deps: ['$crt16WallClock', 'emscripten_get_now', '$setErrNo'],
  clock_gettime: function(clk_id, tp) {
    var seconds;
    var ms;
    if (clk_id === {{{ cDefine('CLOCK_REALTIME') }}}) {
      var now = crt16WallClock();
      seconds = now.seconds;
      ms = now.ms;
    } else if (clk_id === {{{ cDefine('CLOCK_MONOTONIC') }}} ||
               clk_id === {{{ cDefine('CLOCK_MONOTONIC_RAW') }}}) {
      var elapsed = _emscripten_get_now();
      seconds = Math.floor(elapsed / 1000);
      ms = elapsed - seconds * 1000;
    } else {
      setErrNo({{{ cDefine('EINVAL') }}});
      return -1;
    }
    {{{ makeSetValue('tp', C_STRUCTS.timespec.tv_sec, 'seconds', 'i32') }}};
    {{{ makeSetValue('tp', C_STRUCTS.timespec.tv_nsec, 'Math.floor(ms * 1000 * 1000)', 'i32') }}};
    return 0;
  },

  // The page's environment variables join the program's before main.
  $crt16PageEnvironment__deps: ['$ENV'],
  $crt16PageEnvironment__postset:
      'addOnPreRun(function() { Object.assign(ENV, Module["crt16Page"].env || {}); });',
  $crt16PageEnvironment: {},

  // The program sleeps (Asyncify) until the page has a byte or the time is up.
  crt16_page_next_byte__deps: ['$Asyncify', '$crt16PageEnvironment'],
  crt16_page_next_byte: function(timeoutMs) {
    return Asyncify.handleAsync(function() {
      return Module['crt16Page'].nextByte(timeoutMs);
    });
  },
});
