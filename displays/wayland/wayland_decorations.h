// The Wayland window's decorations: where the compositor draws them
// (xdg-decoration), it is asked to; where it draws none (weston, GNOME),
// libdecor draws them, and then the window's configures come through
// libdecor's frame rather than xdg-shell.
#pragma once

#include <libdecor.h>
#include <wayland-client.h>

#include "displays/wayland/wayland_connect.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace crt16::wayland {

// The height of the title bar libdecor's cairo plugin draws (the plugin
// Debian ships), in logical pixels.  libdecor 0.1 has no call that says it
// safely: libdecor_frame_translate_coordinate faults in its fallback for a
// missing plugin, which draws none.
inline constexpr int kLibdecorTitleBar = 24;

// Asks the compositor to draw the toplevel's decorations itself; its answer
// (the mode it chose) goes to listener; the object to destroy with the
// toplevel.
zxdg_toplevel_decoration_v1* ask_server_side(zxdg_decoration_manager_v1* manager,
                                             xdg_toplevel* toplevel,
                                             const zxdg_toplevel_decoration_v1_listener* listener,
                                             void* data);

// What a window libdecor decorates hears from it.
class FrameEvents {
 public:
  // A configure, with the content size the compositor asks for (0: the
  // window's own).  libdecor wants it answered (LibdecorFrame::ack) before
  // this returns.
  virtual void frame_configure(int width, int height) = 0;
  // The window's close button.
  virtual void frame_close() = 0;
  // libdecor changed the frame and wants the surface committed.
  virtual void frame_commit() = 0;

 protected:
  FrameEvents() = default;
  FrameEvents(const FrameEvents&) = default;
  FrameEvents& operator=(const FrameEvents&) = default;
  ~FrameEvents() = default;
};

// libdecor's context and its frame around one surface.
class LibdecorFrame {
 public:
  LibdecorFrame() = default;
  LibdecorFrame(const LibdecorFrame&) = delete;
  LibdecorFrame& operator=(const LibdecorFrame&) = delete;
  ~LibdecorFrame() {
    release_frame();
    release();
  }

  // Decorates surface, titled with the program's name, and maps it: true
  // when libdecor took the window.  Standard error is held while libdecor
  // loads its plugin, and a compositor that stops answering by the deadline
  // while it starts has its connection shut down (deadline_passed()).
  bool decorate(wl_display* display, wl_surface* surface, Clock::time_point deadline,
                FrameEvents& events);

  // Whether the compositor stopped answering while libdecor started.
  [[nodiscard]] bool deadline_passed() const { return deadline_passed_; }

  // Whether libdecor decorates the window.
  [[nodiscard]] bool active() const { return frame_ != nullptr; }

  // Answers the configure last heard with the window's logical size.
  void ack(int width, int height);

  // The frame goes before the surface it decorates, the context after it.
  void release_frame();
  void release();

 private:
  static void on_frame_configure(libdecor_frame* frame, libdecor_configuration* configuration,
                                 void* data);
  static void on_frame_close(libdecor_frame* frame, void* data);
  static void on_frame_commit(libdecor_frame* frame, void* data);

  libdecor* decor_ = nullptr;
  libdecor_frame* frame_ = nullptr;
  libdecor_configuration* configuration_ = nullptr;
  FrameEvents* events_ = nullptr;
  bool deadline_passed_ = false;
};

}  // namespace crt16::wayland
