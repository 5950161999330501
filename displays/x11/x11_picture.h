// How the X11 display puts the screen into its window: through a shared
// memory segment (MIT-SHM, handed to the server as a file descriptor) when
// the server offers it and the connection is local, else as images sent
// over the connection in strips.  The first picture, and the first after
// the window grew past the segment, always goes as images; the segment for
// the pictures after it is made then.
#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "displays/core/screen.h"
#include "displays/window/frame.h"
#include "displays/xcb/x_wait.h"

namespace crt16::x11 {

// The bounded waits and the reply owner, shared with the other window
// displays.
using window::Clock;
using window::flush_by;
using window::owned;
using window::Reply;
using window::reply_by;
using window::typed_reply_by;
using window::Waited;
using window::writable_by;

// The pixels of the window's visual: depth, size and the palette's colours
// in that format.
struct PixelFormat {
  std::uint8_t depth = 0;
  int bytes_per_pixel = 0;  // 2 or 4
  int scanline_pad = 32;    // bits
  window::PixelTable colours{};
};

// The pixel format of screen's root visual for palette; false with why set
// when it is not one this display draws (a TrueColor visual of 16 or 32
// bits a pixel).
bool root_pixel_format(const xcb_setup_t* setup, const xcb_screen_t* screen, const Palette& palette,
                       PixelFormat& format, std::string& why);

class Picture {
 public:
  Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture();

  // Prepares to draw into window through gc.  Uses shared memory when the
  // server's MIT-SHM (1.2 or later, as shm_version says; nullptr when it has
  // none) can take it over this connection; one round trip then tells.
  void start(xcb_connection_t* connection, xcb_window_t window, xcb_gcontext_t gc,
             const PixelFormat& format, const xcb_shm_query_version_reply_t* shm_version);

  // The screen is now shown at target in the window: the next show() draws
  // all of it.
  void place(const window::Rect& target);

  // For a target smaller than the screen, the screen shrunk to its size
  // (displays/core/shrink.h), drawn instead of sampling; nullptr for none.
  void use_shrunk(const std::uint8_t* shrunk) { shrunk_ = shrunk; }

  // The server still reads the last shared-memory picture; until its
  // completion event comes, show() must not be called.
  [[nodiscard]] bool busy() const { return busy_; }
  [[nodiscard]] bool shared() const { return shm_ != nullptr; }

  // Draws the target rows changed from screen and sends the rows send
  // (which hold them; the rows not changed are sent again as they were
  // drawn last time), waiting for the server to take them no later than
  // `until`.
  Waited show(const std::uint8_t* screen, window::Rows changed, window::Rows send,
              Clock::time_point until);

  // The number of the last request that drew into the window (its low 16
  // bits, as events carry them).
  [[nodiscard]] std::uint16_t last_sequence() const { return last_sequence_; }

  // Takes the events and errors that concern the shared segment: kRepaint
  // when the server could not read it, so that from now on images go over
  // the connection and the picture must be sent again.
  enum class Taken { kNo, kYes, kRepaint };
  Taken take(const xcb_generic_event_t* event);

  // Lets go of the shared segment.  With connected false the connection is
  // gone and nothing is sent.
  void stop(bool connected);

 private:
  [[nodiscard]] std::size_t segment_size() const;
  bool map_segment(std::size_t size, Clock::time_point until);
  void unmap_segment(bool connected);
  Waited put_strips(const std::uint8_t* screen, window::Rows rows, Clock::time_point until);
  [[nodiscard]] std::ptrdiff_t stride() const;

  xcb_connection_t* c_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_gcontext_t gc_ = 0;
  PixelFormat format_{};
  window::Rect target_{};
  bool stale_ = true;  // the segment does not hold the picture at target_
  std::uint16_t last_sequence_ = 0;
  const std::uint8_t* shrunk_ = nullptr;

  // Shared memory, when used.
  bool shm_usable_ = false;
  std::uint8_t shm_major_ = 0;
  std::uint8_t shm_completion_ = 0;  // the completion event's response type
  xcb_shm_seg_t segment_ = 0;
  std::uint8_t* shm_ = nullptr;
  std::size_t shm_size_ = 0;
  bool busy_ = false;

  // Else the strip the images are drawn into, at most strip_bytes_ (what
  // the socket takes without blocking once it says it has room).
  std::vector<std::uint8_t> strip_;
  std::size_t strip_bytes_ = 0;
};

}  // namespace crt16::x11
