// Build-time tool of the Windows build: the same table as
// cp866_table_gen.cpp (code page 866's upper half in UTF-8, as a C++
// initializer), made with Windows' own conversion between code pages, as
// mingw-w64 has no iconv.  It runs under wine during a cross build.
#include <windows.h>

#include <array>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fputs("// Generated at build time by cp866_table_gen with Windows' code pages.\n", out);
  for (int byte = 0x80; byte <= 0xff; ++byte) {
    const char in = static_cast<char>(byte);
    std::array<wchar_t, 2> wide{};
    std::array<char, 8> utf8{};
    const int units = MultiByteToWideChar(866, MB_ERR_INVALID_CHARS, &in, 1, wide.data(), 2);
    const int length = units > 0
                           ? WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, utf8.data(),
                                                 static_cast<int>(utf8.size()), nullptr, nullptr)
                           : 0;
    if (length <= 0) {
      std::fprintf(stderr, "code page 866 has no character for byte 0x%02x\n", byte);
      return 1;
    }
    std::fputs("\"", out);
    for (int i = 0; i < length; ++i)
      std::fprintf(out, "\\x%02x", static_cast<unsigned char>(utf8[static_cast<std::size_t>(i)]));
    std::fprintf(out, "\",  // 0x%02x\n", byte);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
