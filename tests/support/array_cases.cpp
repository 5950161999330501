/*
 * Expands short strings of digits into complete runs: the draws a program is given and the
 * transcript expected back. Each add_ function keeps its own table of rows and appends one case
 * per row to the vector array_cases hands it. The arrays expected after processing are literals,
 * not computed here, so they do not depend on a second copy of the algorithms.
 */
#include "tests/support/array_cases.h"

#include <sstream>

namespace crt16::testing {
namespace {

// Ends every transcript, with no line end after it. It is built during static initialization, so
// array_cases must not be called from another file's static initializer.
const std::string kPrompt = "Нажмите любую клавишу";

// Stops at the end of the text or at the first token that is not an int, so a mistyped row comes
// out short instead of failing.
std::vector<int> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<int> values;
  for (int v; in >> v;) values.push_back(v);
  return values;
}

// "%i " for each value, then the line end.
std::string digits_line(const std::string& text) {
  std::string line;
  for (const int v : numbers(text)) line += std::to_string(v) + " ";
  return line + "\r\n";
}

// "%4i" for each value, then the line end.
std::string fields_line(const std::string& text) {
  std::string line;
  for (const int v : numbers(text)) {
    const std::string n = std::to_string(v);
    // The sizes are unsigned, so 4 - n.size() would wrap for five characters or more; such a
    // number gets no padding. -10 gets one space, 7 gets three.
    line += std::string(n.size() < 4 ? 4 - n.size() : 0, ' ') + n;
  }
  return line + "\r\n";
}

// The first maximum trades places with the last minimum. In the repeated extremes row 9 stands at
// 1, 3 and 27, and 1 at 2, 4 and 26, so a[1] and a[26] are exchanged.
void add_extremaswap(std::vector<ArrayCase>& cases) {
  struct Row {
    const char* name;
    std::string digits;
    const char* report;
    std::string after;
  };
  const std::vector<Row> rows = {
      {"all digits equal", "5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5",
       "Первый  максимальный  элемент: a[0]=5\r\nПоследний минимальный элемент: a[29]=5\r\n",
       "5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5"},
      {"maximum at 29, minimum at 0", "0 1 2 3 4 5 6 7 8 1 2 3 4 5 6 7 8 1 2 3 4 5 6 7 8 1 2 3 4 9",
       "Первый  максимальный  элемент: a[29]=9\r\nПоследний минимальный элемент: a[0]=0\r\n",
       "9 1 2 3 4 5 6 7 8 1 2 3 4 5 6 7 8 1 2 3 4 5 6 7 8 1 2 3 4 0"},
      {"repeated extremes", "3 9 1 9 1 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 1 9 2 4",
       "Первый  максимальный  элемент: a[1]=9\r\nПоследний минимальный элемент: a[26]=1\r\n",
       "3 1 1 9 1 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 9 9 2 4"},
      {"maximum at 0, minimum at 29", "9 8 7 6 5 4 3 2 1 9 8 7 6 5 4 3 2 1 9 8 7 6 5 4 3 2 1 1 1 0",
       "Первый  максимальный  элемент: a[0]=9\r\nПоследний минимальный элемент: a[29]=0\r\n",
       "0 8 7 6 5 4 3 2 1 9 8 7 6 5 4 3 2 1 9 8 7 6 5 4 3 2 1 1 1 9"},
  };
  for (const auto& row : rows) {
    cases.push_back({"extremaswap", row.name, numbers(row.digits), 10,
                     "Исходный массив:\r\n" + digits_line(row.digits) + row.report +
                         "Обработанный массив:\r\n" + digits_line(row.after) + kPrompt});
  }
}

// Element i ends up at 29 - i. The middle pair row catches a loop that stops one exchange early:
// only 14 and 15 differ from their surroundings.
void add_arrayflip(std::vector<ArrayCase>& cases) {
  struct Row {
    const char* name;
    std::string digits;
    std::string after;
  };
  const std::vector<Row> rows = {
      {"distinct halves", "0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 9 9 9 9 9 8 8 8 8 7",
       "7 8 8 8 8 9 9 9 9 9 9 8 7 6 5 4 3 2 1 0 9 8 7 6 5 4 3 2 1 0"},
      {"palindrome", "1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 5 4 3 2 1 0 9 8 7 6 5 4 3 2 1",
       "1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 5 4 3 2 1 0 9 8 7 6 5 4 3 2 1"},
      {"middle pair", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
       "0 0 0 0 0 0 0 0 0 0 0 0 0 0 2 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
  };
  for (const auto& row : rows) {
    cases.push_back({"arrayflip", row.name, numbers(row.digits), 10,
                     "Исходный массив:\r\n" + digits_line(row.digits) + "Перевернутый массив:\r\n" +
                         digits_line(row.after) + kPrompt});
  }
}

// Negative values move to the front and zeros count with the rest. Both groups keep their input
// order.
void add_signsplit(std::vector<ArrayCase>& cases) {
  struct Row {
    const char* name;
    std::string values;
    std::string after;
  };
  const std::vector<Row> rows = {
      {"no negatives", "0 1 2 3 4 5 6 7 8 9 9 8 7 6 5 4", "0 1 2 3 4 5 6 7 8 9 9 8 7 6 5 4"},
      {"only negatives", "-1 -2 -3 -4 -5 -6 -7 -8 -9 -10 -1 -2 -3 -4 -5 -6",
       "-1 -2 -3 -4 -5 -6 -7 -8 -9 -10 -1 -2 -3 -4 -5 -6"},
      {"zeros stay with the others", "0 -1 0 -2 0 -3 0 -4 0 -5 0 -6 0 -7 0 -8",
       "-1 -2 -3 -4 -5 -6 -7 -8 0 0 0 0 0 0 0 0"},
      {"equal values keep their order", "3 -2 3 -2 5 -7 3 -2 5 -7 9 -10 0 -10 9 1",
       "-2 -2 -7 -2 -7 -10 -10 3 3 5 3 5 9 0 9 1"},
      {"the ends of the range", "-10 9 -10 9 -10 9 -10 9 -10 9 -10 9 -10 9 -10 9",
       "-10 -10 -10 -10 -10 -10 -10 -10 9 9 9 9 9 9 9 9"},
  };
  for (const auto& row : rows) {
    // random(20) - 10 gives each value.
    std::vector<int> draws;
    // Shifts -10..9 onto the draws 0..19, so -10 is draw 0 and 9 is draw 19. The transcript is
    // still made from the unshifted values.
    for (const int v : numbers(row.values)) draws.push_back(v + 10);
    cases.push_back({"signsplit", row.name, draws, 20,
                     "Исходный массив:\r\n" + fields_line(row.values) + "Новый массив:\r\n" +
                         fields_line(row.after) + kPrompt});
  }
}

}  // namespace

std::vector<ArrayCase> array_cases() {
  std::vector<ArrayCase> cases;
  add_extremaswap(cases);
  add_arrayflip(cases);
  add_signsplit(cases);
  return cases;
}

}  // namespace crt16::testing
