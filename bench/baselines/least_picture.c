/* The least a picture program can do for the plotter's job: draw the scene
 * into memory and write it as an 8-bit indexed PNG with libpng's defaults. */
#include <png.h>
#include <stdio.h>

#include "scene.h"

static unsigned char screen[kWidth * kHeight];

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  draw_scene(screen);
  FILE* file = fopen(argv[1], "wb");
  if (file == NULL) return 1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) return 1;
  png_init_io(png, file);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i].red = kPalette[i][0];
    palette[i].green = kPalette[i][1];
    palette[i].blue = kPalette[i][2];
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int row = 0; row < kHeight; ++row) png_write_row(png, screen + row * kWidth);
  png_write_end(png, NULL);
  png_destroy_write_struct(&png, &info);
  return fclose(file) == 0 ? 0 : 1;
}
