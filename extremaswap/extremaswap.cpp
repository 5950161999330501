// Fills an array with 30 random digits, exchanges its first largest element
// with its last smallest one, and prints the array before and after.
#include <cstdint>

#include "console/console.h"

std::int8_t a[30];
std::int8_t i;
std::int8_t min;
std::int8_t max;
std::int8_t pmin;
std::int8_t pmax;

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

  min = a[0];
  max = min;
  for (i = 1; i < 30; i++) {
    if (a[i] < min) min = a[i];
    if (a[i] > max) max = a[i];
  }
  for (i = 0; i < 30; i++) {
    if (a[i] == max) {
      pmax = i;
      break;
    }
  }
  for (i = 29; i >= 0; i--) {
    if (a[i] == min) {
      pmin = i;
      break;
    }
  }

  i = a[pmax];
  a[pmax] = a[pmin];
  a[pmin] = i;

  printf("Первый  максимальный  элемент: a[%i]=%i\n", pmax, max);
  printf("Последний минимальный элемент: a[%i]=%i\n", pmin, min);
  printf("Обработанный массив:\n");
  for (i = 0; i < 30; i++) printf("%i ", a[i]);
  printf("\n");
  printf("Нажмите любую клавишу");
  getch();
}
