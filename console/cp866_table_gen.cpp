// Build-time tool: writes the UTF-8 form of code page 866's upper half
// (bytes 0x80..0xFF) as a C++ initializer, made with iconv, so that the
// common case of a UTF-8 terminal needs no conversion module at run time.
#include <cstdio>
#include <optional>
#include <string>

#include "console/text_converter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  const crt16::TextConverter converter("UTF-8", "CP866");
  if (!converter.ready()) {
    std::perror("iconv_open CP866 to UTF-8");
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fputs("// Generated at build time by cp866_table_gen with iconv.\n", out);
  for (int byte = 0x80; byte <= 0xff; ++byte) {
    const std::optional<std::string> utf8 =
        converter.convert(std::string(1, static_cast<char>(byte)));
    if (!utf8) {
      std::fprintf(stderr, "iconv cannot convert byte 0x%02x\n", byte);
      return 1;
    }
    std::fputs("\"", out);
    for (const char c : *utf8) std::fprintf(out, "\\x%02x", static_cast<unsigned char>(c));
    std::fprintf(out, "\",  // 0x%02x\n", byte);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
