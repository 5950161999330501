// Writes the array programs' table (array_cases.h) as JSON on standard
// output, for the browser suite: a list of {"program", "name", "rand",
// "out"}, rand being the CRT16_TEST_RAND that makes the scripted generator
// give the row's draws, and out the UTF-8 text the program prints.
#include <cstdio>
#include <string>

#include "tests/support/array_cases.h"
#include "tests/support/scripted_rand.h"

namespace {

std::string quoted(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      json += escape;
    } else {
      json += c;  // UTF-8 as it is
    }
  }
  return json + "\"";
}

}  // namespace

int main() {
  std::string json = "[";
  for (const auto& row : crt16::testing::array_cases()) {
    if (json.size() > 1) json += ",";
    json += "\n  {\"program\": " + quoted(row.program) + ", \"name\": " + quoted(row.name) +
            ", \"rand\": " + quoted(crt16::testing::rand_script(row.draws, row.num)) +
            ", \"out\": " + quoted(row.out) + "}";
  }
  json += "\n]\n";
  return std::fputs(json.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}
