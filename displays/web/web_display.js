// The web display's side in the page (linked into programs with
// --js-library; the C++ side is displays/web/web_display.cpp).  The page
// that starts a program hands it Module.crt16Page; for the screen it has:
//
//   screenOpen()                 shows the 640x480 canvas, cleared to
//                                black; false when there is none
//   screenPresent(image, first)  puts an ImageData of whole rows on the
//                                canvas, its top row at row first.  The
//                                ImageData lives only during the call.
//   screenClose()                hides the canvas
//   screenRoom()                 {width, height, ratio}: the room the page
//                                has for the screen, in CSS pixels, and the
//                                device pixels to a CSS pixel
//   screenFit(kind, width, height)
//                                shows the canvas at width x height CSS
//                                pixels, fitted as kind says: 'whole',
//                                'fractional' or 'shrunk' (web_display.h)
//   screenPresentShrunk(image)   shows an ImageData of the screen shrunk to
//                                the room's device pixels (it lives only
//                                during the call)
//   screenDescribe(words)        the screen in words, a string of lines
//                                ended by CR LF (optional)
//
// The pixels are handed over as they are: exact palette colours, opaque.

mergeInto(LibraryManager.library, {
  crt16_page_screen_open: function() {
    var page = Module['crt16Page'];
    return page.screenOpen && page.screenOpen() ? 1 : 0;
  },

  crt16_page_screen_present: function(rgba, first, count) {
    var width = 640;
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * count * 4);
    Module['crt16Page'].screenPresent(new ImageData(pixels, width, count), first);
  },

  crt16_page_screen_room: function(width, height, ratio) {
    var room = Module['crt16Page'].screenRoom();
    HEAPF64[width >> 3] = room.width;
    HEAPF64[height >> 3] = room.height;
    HEAPF64[ratio >> 3] = room.ratio;
  },

  crt16_page_screen_fit: function(kind, width, height) {
    Module['crt16Page'].screenFit(['whole', 'fractional', 'shrunk'][kind], width, height);
  },

  crt16_page_screen_present_shrunk: function(rgba, width, height) {
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    Module['crt16Page'].screenPresentShrunk(new ImageData(pixels, width, height));
  },

  crt16_page_screen_describe: function(words, length) {
    var page = Module['crt16Page'];
    if (page.screenDescribe) page.screenDescribe(UTF8ToString(words, length));
  },

  crt16_page_screen_close: function() {
    Module['crt16Page'].screenClose();
  },
});
