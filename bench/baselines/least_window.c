/* The least a window program can do for the plotter's job: open a window,
 * present the finished screen once, and end. */
#include <SDL.h>

#include "scene.h"

static unsigned char screen[kWidth * kHeight];
static Uint32 pixels[kWidth * kHeight];

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  draw_scene(screen);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("least_window", SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight, 0);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  /* One check serves all three calls: SDL returns NULL for a null window or renderer, so an
     earlier failure carries through to here. */
  if (window == NULL || renderer == NULL || texture == NULL) return 1;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const unsigned char* c = kPalette[screen[i]];
    /* Opaque alpha in the top byte, then red, green and blue, as ARGB8888 orders them: 0x55, 0xFF,
       0xFF gives 0xFF55FFFF. */
    pixels[i] = 0xFF000000u | (Uint32)c[0] << 16 | (Uint32)c[1] << 8 | c[2];
  }
  /* The last argument is the length of a row in bytes, four per pixel with no padding. */
  SDL_UpdateTexture(texture, NULL, pixels, kWidth * 4);
  SDL_RenderCopy(renderer, texture, NULL, NULL);
  SDL_RenderPresent(renderer);
  SDL_Quit();
  return 0;
}
