// Build-time tool: writes the UTF-8 form of code page 866's upper half
// (bytes 0x80..0xFF) as a C++ initializer, made with iconv, so that the
// common case of a UTF-8 terminal needs no conversion module at run time.
#include <iconv.h>

#include <array>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  iconv_t cd = iconv_open("UTF-8", "CP866");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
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
    char in = static_cast<char>(byte);
    char* in_ptr = &in;
    std::size_t in_left = 1;
    std::array<char, 8> utf8{};
    char* out_ptr = utf8.data();
    std::size_t out_left = utf8.size();
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
      std::fprintf(stderr, "iconv cannot convert byte 0x%02x\n", byte);
      return 1;
    }
    std::fputs("\"", out);
    for (char* p = utf8.data(); p < out_ptr; ++p)
      std::fprintf(out, "\\x%02x", static_cast<unsigned char>(*p));
    std::fprintf(out, "\",  // 0x%02x\n", byte);
  }
  iconv_close(cd);
  return std::fclose(out) == 0 ? 0 : 1;
}
