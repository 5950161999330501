// The site's driver file, in the program before main runs: the file
// EGAVGA.BGI beside the program's .js on the server.  The page that starts
// the program hands it over, fetched before it starts, as
// Module.crt16Page.driverFile(), a function returning a Promise of its bytes
// (an ArrayBuffer, or null where the server has none); without it the
// program fetches the file itself while its WebAssembly loads.  Where the
// server has none, there is none: the program then says, as anywhere, that
// it found no driver file.  graphics/driver_file_read_web.cpp reads it
// through crt16_page_driver_file (driver_file_web.js).  Linked into
// programs that use the graphics layer, with --pre-js.
var crt16DriverFile = null;  // its bytes, a Uint8Array, or null for none

Module['preInit'] = [].concat(Module['preInit'] || [], function() {
  var page = Module['crt16Page'] || {};
  var coming = page['driverFile'] ? page['driverFile']() : fetch(locateFile('EGAVGA.BGI')).then(function(response) {
    return response.ok ? response.arrayBuffer() : null;
  });
  coming = Promise.resolve(coming).catch(function() {
    return null;
  });
  addRunDependency('crt16-driver-file');
  coming.then(function(bytes) {
    crt16DriverFile = bytes === null ? null : new Uint8Array(bytes);
    removeRunDependency('crt16-driver-file');
  });
});
