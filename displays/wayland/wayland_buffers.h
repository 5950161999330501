// The Wayland window's pictures: shared-memory buffers (wl_shm, XRGB8888)
// the size of the window in device pixels, each with the screen it last
// showed, so that only the rows that changed since are drawn into it.
#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "displays/window/frame.h"

namespace crt16::wayland {

// One buffer.  busy from its attach until the compositor releases it.
struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint8_t* pixels = nullptr;
  std::size_t bytes = 0;
  int width = 0;
  int height = 0;
  bool busy = false;  // attached, not yet released by the compositor
  bool fresh = true;  // never drawn: black around the screen first
  window::ShownScreen shown;

  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();
};

// The buffers at the current size, and those of an earlier size, kept
// until the next commit has replaced what the compositor shows.
class Buffers {
 public:
  // The size of the buffers to come, in device pixels.  A new size retires
  // the buffers of the old one; true when it did.
  bool resize(int width, int height);

  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }

  // A buffer the compositor does not hold, made from shm when none is free
  // (at most three: one shown, one on its way, one drawn); nullptr when all
  // three are busy or the memory could not be had.
  Buffer* free_buffer(wl_shm* shm);

  // A commit was made: the retired buffers are no longer shown.
  void committed() { retired_.clear(); }

  void clear();

 private:
  std::vector<std::unique_ptr<Buffer>> current_;
  std::vector<std::unique_ptr<Buffer>> retired_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace crt16::wayland
