// The site's driver file, fetched for the program before main runs: the
// file EGAVGA.BGI beside the program's .js on the server, asked for while
// the program's WebAssembly loads (the page's first script has usually
// asked for it already, and the browser hands over that answer).  Where the
// server has none, there is none: the program then says, as anywhere, that
// it found no driver file.  graphics/driver_file_read_web.cpp reads it
// through crt16_page_driver_file (driver_file_web.js).  Linked into
// programs that use the graphics layer, with --pre-js.
var crt16DriverFile = null;  // its bytes, a Uint8Array, or null for none

Module['preInit'] = [].concat(Module['preInit'] || [], function() {
  var coming = fetch(locateFile('EGAVGA.BGI')).then(function(response) {
    return response.ok ? response.arrayBuffer() : null;
  }).catch(function() {
    return null;
  });
  addRunDependency('crt16-driver-file');
  coming.then(function(bytes) {
    crt16DriverFile = bytes === null ? null : new Uint8Array(bytes);
    removeRunDependency('crt16-driver-file');
  });
});
