// The array programs' runs whose whole output is known in advance: what
// their random(num) calls return, and the text they then print, byte for
// byte.  The Linux tests run them against the programs built with the
// scripted generator (programs_test.cpp); the browser suite gets the same
// table from array_cases_json.
#pragma once

#include <string>
#include <vector>

namespace crt16::testing {

struct ArrayCase {
  std::string program;     // "extremaswap", "arrayflip" or "signsplit"
  std::string name;        // what the row is about
  std::vector<int> draws;  // what the program's random(num) calls return, in order
  int num = 0;             // the num those calls pass
  std::string out;         // standard output when it is not a terminal
};

// Every row, grouped by program in the order above.
std::vector<ArrayCase> array_cases();

}  // namespace crt16::testing
