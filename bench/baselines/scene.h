/* The plotter's scene drawn straight into a 640x480 buffer of palette
 * indices, with no library in between: the least any program can do to
 * produce the same screen.  The caption is a filled strip of the same
 * extent, since the least program has no font. */
#ifndef CRT16_BENCH_SCENE_H
#define CRT16_BENCH_SCENE_H

#include <math.h>
#include <string.h>

enum { kWidth = 640, kHeight = 480 };

static const unsigned char kPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

static void draw_scene(unsigned char* screen) {
  memset(screen, 1, (size_t)kWidth * kHeight);
  for (int row = 50; row < 58; ++row) memset(screen + row * kWidth + 50, 15, 39 * 8);
  memset(screen + 240 * kWidth, 15, kWidth);
  for (int row = 0; row < kHeight; ++row) screen[row * kWidth + 10] = 15;
  for (float arg = 0.0f; arg < 10.0f; arg = 0.001f + arg) {
    const int x = (int)(64.0f * arg + 10);
    const int y = (int)(240 - 64.0f * sqrt((double)arg));
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) screen[y * kWidth + x] = 14;
  }
}

#endif
