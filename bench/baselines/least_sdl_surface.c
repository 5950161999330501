/* The least an SDL2 program can do for the plotter's job without GL: open
 * a 640x480 window, draw the finished screen into its window surface and
 * show it once, then wait for a byte on standard input and end. */
#include <SDL.h>
#include <unistd.h>

#include "scene.h"

static unsigned char screen[kWidth * kHeight];

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  draw_scene(screen);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("least_sdl_surface", SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight, 0);
  SDL_Surface* surface = window != NULL ? SDL_GetWindowSurface(window) : NULL;
  if (surface == NULL || surface->format->BytesPerPixel != 4) return 1;
  Uint32 colours[16];
  for (int i = 0; i < 16; ++i)
    colours[i] = SDL_MapRGB(surface->format, kPalette[i][0], kPalette[i][1], kPalette[i][2]);
  for (int y = 0; y < kHeight; ++y) {
    Uint32* row = (Uint32*)((Uint8*)surface->pixels + y * surface->pitch);
    for (int x = 0; x < kWidth; ++x) row[x] = colours[screen[y * kWidth + x]];
  }
  SDL_UpdateWindowSurface(window);
  char key;
  if (read(0, &key, 1) < 0) return 1;
  SDL_Quit();
  return 0;
}
