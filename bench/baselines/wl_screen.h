/* The least Wayland programs' one picture: the screen of palette indices
 * as XRGB8888 in one wl_shm buffer, attached and committed, then a round
 * trip so that the compositor has it.  0 on success. */
#ifndef CRT16_BENCH_WL_SCREEN_H
#define CRT16_BENCH_WL_SCREEN_H

#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "scene.h"

static int show_screen(struct wl_display* display, struct wl_shm* shm, struct wl_surface* surface,
                       const unsigned char* screen) {
  const int stride = kWidth * 4;
  const size_t bytes = (size_t)stride * kHeight;
  const int fd = memfd_create("crt16-bench-screen", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, (off_t)bytes) != 0) return 1;
  uint32_t* pixels = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) return 1;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const unsigned char* colour = kPalette[screen[i]];
    pixels[i] = (uint32_t)colour[0] << 16 | (uint32_t)colour[1] << 8 | colour[2];
  }
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)bytes);
  struct wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, stride, WL_SHM_FORMAT_XRGB8888);
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage(surface, 0, 0, kWidth, kHeight);
  wl_surface_commit(surface);
  return wl_display_roundtrip(display) < 0;
}

#endif
