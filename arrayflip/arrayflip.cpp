// Fills an array with 30 random digits, reverses it in place by exchanging
// mirror-image pairs, and prints it before and after.
#include <cstdint>

#include "console/console.h"

std::int8_t a[30];
std::int8_t i;
std::int8_t t;

int main() {
  using crt16::clrscr, crt16::printf, crt16::randomize, crt16::random, crt16::getch;

  clrscr();
  printf("Исходный массив:\n");
  randomize();
  for (i = 0; i < 30; i++) {
    a[i] = static_cast<std::int8_t>(random(10));
    printf("%i ", a[i]);
  }
  printf("\n");

  for (i = 0; i < 15; i++) {
    t = a[i];
    a[i] = a[29 - i];
    a[29 - i] = t;
  }

  printf("Перевернутый массив:\n");
  for (i = 0; i < 30; i++) printf("%i ", a[i]);
  printf("\n");
  printf("Нажмите любую клавишу");
  getch();
}
