/*
 * Replaces the console's random generator with a queue of prepared values and a log of seeds, both
 * held in one Script. rand() takes from the front of the queue while srand() only appends to the
 * log, so seeding leaves the sequence unchanged. The Script is built on first use, and that is
 * when the environment is read.
 */
#include "tests/support/scripted_rand.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <string>

#include "console/console.h"

namespace crt16::testing {
namespace {

struct Script {
  Script() {
    const char* env = std::getenv("CRT16_TEST_RAND");
    const std::string text = env != nullptr ? env : "";
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t comma = text.find(',', start);
      if (comma == std::string::npos) comma = text.size();
      // An empty entry, as in "5,,7", makes stoi throw; a single trailing comma just ends the
      // loop.
      values.push_back(std::stoi(text.substr(start, comma - start)));
      start = comma + 1;
    }
    if (std::getenv("CRT16_TEST_REPORT_SEEDS") != nullptr) std::atexit(report_seeds);
  }
  static void report_seeds();
  std::deque<int> values;
  std::vector<std::uint16_t> seeds;
};

Script& script() {
  static Script instance;
  return instance;
}

void Script::report_seeds() { std::fprintf(stderr, "seeds: %zu\n", script().seeds.size()); }

}  // namespace

// Drops unused values, including those from the environment, but keeps the logged seeds.
void script_rand(const std::vector<int>& values) {
  script().values.assign(values.begin(), values.end());
}

// Rounds up: for 3 of 10, 98313 / 10 gives 9831, and 9831 * 10 / 32768 is 3, where 9830 would give
// 2.
int rand_for(int value, int num) { return (value * 32768 + num - 1) / num; }

std::string rand_script(const std::vector<int>& values, int num) {
  std::string text;
  for (const int value : values) {
    if (!text.empty()) text += ',';
    text += std::to_string(rand_for(value, num));
  }
  return text;
}

const std::vector<std::uint16_t>& seeds() { return script().seeds; }

}  // namespace crt16::testing

namespace crt16 {

int rand() {
  auto& values = testing::script().values;
  if (values.empty()) {
    std::fputs("scripted rand: the script ran out\n", stderr);
    std::abort();
  }
  const int value = values.front();
  values.pop_front();
  return value;
}

void srand(std::uint16_t seed) { testing::script().seeds.push_back(seed); }

void randomize() { srand(static_cast<std::uint16_t>(std::time(nullptr) & 0xffff)); }

}  // namespace crt16
