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
//   screenShrink()               {width, height}: the device pixels the
//                                page has for the screen when they are
//                                fewer than 640x480; null otherwise
//   screenPresentShrunk(image)   shows an ImageData of the screen shrunk to
//                                that size (it lives only during the call)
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

  crt16_page_screen_shrink: function(width, height) {
    var page = Module['crt16Page'];
    var size = page.screenShrink ? page.screenShrink() : null;
    if (!size) return 0;
    HEAP32[width >> 2] = size.width;
    HEAP32[height >> 2] = size.height;
    return 1;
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
