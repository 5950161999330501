// A generator for test builds, linked in place of the console's own: rand()
// returns a scripted sequence, so a program's output can be known in advance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crt16::testing {

// rand() returns these values, in order.  The environment variable
// CRT16_TEST_RAND (comma-separated values) sets the first script of a process.
void script_rand(const std::vector<int>& values);

// The value of rand() for which random(num) returns value.
int rand_for(int value, int num);

// A CRT16_TEST_RAND entry that makes random(num) return these values.
std::string rand_script(const std::vector<int>& values, int num);

// The seeds srand() was called with, oldest first.
const std::vector<std::uint16_t>& seeds();

}  // namespace crt16::testing
