// Fills an array with 16 random integers in -10..9 and copies it into a
// second array with the negative elements first, each group in its order.
#include <cstdint>

#include "console/console.h"

std::int8_t a[16];
std::int8_t b[16];
std::int8_t i;
std::int8_t k;

int main() {
  using crt16::clrscr, crt16::printf, crt16::randomize, crt16::random, crt16::getch;

  clrscr();
  printf("Исходный массив:\n");
  randomize();
  for (i = 0; i < 16; i++) {
    a[i] = static_cast<std::int8_t>(random(20));
    a[i] = static_cast<std::int8_t>(a[i] - 10);
    printf("%4i", a[i]);
  }
  printf("\n");

  k = 0;
  for (i = 0; i < 16; i++) {
    if (a[i] < 0) {
      b[k] = a[i];
      k++;
    }
  }
  for (i = 0; i < 16; i++) {
    if (a[i] >= 0) {
      b[k] = a[i];
      k++;
    }
  }

  printf("Новый массив:\n");
  for (i = 0; i < 16; i++) printf("%4i", b[i]);
  printf("\n");
  printf("Нажмите любую клавишу");
  getch();
}
