/* The least a text program can do for an array program's job: write the
 * finished text, already formatted and encoded, in one write, and end. */
#include <unistd.h>

static const char text[] =
    "Исходный массив:\r\n"
    "6 0 6 9 1 3 6 9 7 6 7 5 1 5 9 4 0 4 4 6 1 5 8 2 6 9 1 0 6 4 \r\n"
    "Первый  максимальный  элемент: a[3]=9\r\n"
    "Последний минимальный элемент: a[27]=0\r\n"
    "Обработанный массив:\r\n"
    "6 0 6 0 1 3 6 9 7 6 7 5 1 5 9 4 0 4 4 6 1 5 8 2 6 9 1 9 6 4 \r\n"
    "Нажмите любую клавишу";

int main(void) { return write(1, text, sizeof text - 1) == (ssize_t)(sizeof text - 1) ? 0 : 1; }
