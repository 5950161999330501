/* The least a picture program can do for the plotter's job, durably: draw
 * the scene into memory, write it as an 8-bit indexed PNG with libpng's
 * defaults to a new file beside FILE, flush that file to the disk, rename
 * it to FILE and flush the folder, so that FILE is there after a crash, as
 * the PNG display makes sure it is. */
#include <fcntl.h>
#include <libgen.h>
#include <png.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "scene.h"

static unsigned char screen[kWidth * kHeight];

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  draw_scene(screen);
  char temporary[4096];
  if (snprintf(temporary, sizeof temporary, "%s.new", argv[1]) >= (int)sizeof temporary) return 2;
  FILE* file = fopen(temporary, "wb");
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
  if (fflush(file) != 0 || fsync(fileno(file)) != 0 || fclose(file) != 0) return 1;
  if (rename(temporary, argv[1]) != 0) return 1;
  char folder_name[4096];
  strncpy(folder_name, argv[1], sizeof folder_name - 1);
  folder_name[sizeof folder_name - 1] = '\0';
  const int folder = open(dirname(folder_name), O_RDONLY | O_DIRECTORY);
  if (folder < 0) return 1;
  const int synced = fsync(folder) == 0;
  close(folder);
  return synced ? 0 : 1;
}
