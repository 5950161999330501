// Waits for keys on the console as the programs do, and writes the value of
// each getch to the file named by the first argument, "keys: K1 K2 ...",
// once the second argument's count of them (1 by default) has come, then
// the console's output and input code pages as the program found them
// while it waited: " code_pages=OUT,IN".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const long count = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1;
  std::string line = "keys:";
  for (long i = 0; i < count; ++i) {
    line += ' ';
    line += std::to_string(crt16::getch());
  }
  line +=
      " code_pages=" + std::to_string(GetConsoleOutputCP()) + "," + std::to_string(GetConsoleCP());
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 2;
  (void)std::fputs((line + "\n").c_str(), out);
  return std::fclose(out) == 0 ? 0 : 2;
}
