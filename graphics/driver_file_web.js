// The driver file's side in the page (linked into programs with
// --js-library; the C++ side is graphics/driver_file_read_web.cpp): the
// bytes driver_file_web.pre.js fetched, copied into the program's memory.

mergeInto(LibraryManager.library, {
  crt16_page_driver_file: function(buffer, capacity) {
    if (crt16DriverFile === null) return -1;
    var bytes = crt16DriverFile.subarray(0, capacity);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
  },
});
