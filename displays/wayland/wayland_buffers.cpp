/*
 * Keeps the shared-memory pixel buffers a Wayland window is drawn into, at most three of the
 * current size. free_buffer hands out one that is not busy, or makes another while there is room;
 * the compositor's release event makes a busy one available again. A resize sets the old buffers
 * aside instead of destroying them, since the compositor may still be reading them.
 */
#include "displays/wayland/wayland_buffers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <iterator>

namespace crt16::wayland {

namespace {

constexpr std::size_t kMostBuffers = 3;

void on_buffer_release(void* data, wl_buffer* /*buffer*/) {
  static_cast<Buffer*>(data)->busy = false;
}
constexpr wl_buffer_listener kBufferListener = {on_buffer_release};

// A buffer of width x height pixels in a memory file of its own, or
// nullptr.
std::unique_ptr<Buffer> make_buffer(wl_shm* shm, int width, int height) {
  auto made = std::make_unique<Buffer>();
  // XRGB8888 takes four bytes a pixel: 640x480 gives a stride of 2560 and 1228800 bytes.
  const int stride = width * 4;
  made->width = width;
  made->height = height;
  made->bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  const int fd = memfd_create("crt16-wayland", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(made->bytes)) != 0) {
    ::close(fd);
    return nullptr;
  }
  void* memory = mmap(nullptr, made->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  made->pixels = static_cast<std::uint8_t*>(memory);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(made->bytes));
  made->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, and the mapping outlasts its descriptor, so both can
  // go now.
  wl_shm_pool_destroy(pool);
  ::close(fd);
  // The listener holds the Buffer's own address, which stays put when the unique_ptr moves between
  // vectors.
  wl_buffer_add_listener(made->buffer, &kBufferListener, made.get());
  return made;
}

}  // namespace

Buffer::~Buffer() {
  if (buffer != nullptr) wl_buffer_destroy(buffer);
  if (pixels != nullptr) munmap(pixels, bytes);
}

bool Buffers::resize(int width, int height) {
  if (width == width_ && height == height_) return false;
  width_ = width;
  height_ = height;
  retired_.insert(retired_.end(), std::make_move_iterator(current_.begin()),
                  std::make_move_iterator(current_.end()));
  // The moved-from pointers are null, and free_buffer would dereference them.
  current_.clear();
  return true;
}

Buffer* Buffers::free_buffer(wl_shm* shm) {
  for (const std::unique_ptr<Buffer>& each : current_)
    if (!each->busy) return each.get();
  if (current_.size() >= kMostBuffers) return nullptr;
  std::unique_ptr<Buffer> made = make_buffer(shm, width_, height_);
  if (made == nullptr) return nullptr;
  current_.push_back(std::move(made));
  return current_.back().get();
}

void Buffers::clear() {
  current_.clear();
  retired_.clear();
}

}  // namespace crt16::wayland
