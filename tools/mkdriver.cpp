// Builds the driver file EGAVGA.BGI from its readable sources:
//
//   crt16_mkdriver FONT PALETTE OUTPUT
//
// FONT holds glyphs, each a line "glyph CODE" (CODE in hex, like 0x41, or
// the word "fallback" for the glyph of every code not given) followed by
// eight rows of eight characters, '#' for a set pixel and '.' for a clear
// one.  PALETTE holds sixteen lines "INDEX RRGGBB name".  In both, lines
// starting with ';' and blank lines are ignored, as is anything after CODE
// or RRGGBB.  Every printable ASCII character (0x20..0x7e) must have a glyph.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/driver_file.h"

namespace {

struct SourceError {
  std::string what;
};

[[noreturn]] void fail(const std::string& file, int line, const std::string& what) {
  throw SourceError{file + ":" + std::to_string(line) + ": " + what};
}

bool skipped(const std::string& line) {
  return line.empty() || line[0] == ';' || line.find_first_not_of(" \t\r") == std::string::npos;
}

std::optional<unsigned long> number(const std::string& text, int base) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, base);
  if (*end != '\0') return std::nullopt;
  return value;
}

struct FontSource {
  crt16::Font font{};
  crt16::Glyph fallback{};
};

FontSource read_font(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail(path, 0, "cannot read");
  std::vector<bool> given(256, false);
  bool have_fallback = false;
  FontSource source;

  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (skipped(text)) continue;
    std::istringstream words(text);
    std::string keyword;
    std::string code_text;
    words >> keyword >> code_text;
    if (keyword != "glyph") fail(path, line, "expected \"glyph CODE\"");

    crt16::Glyph* glyph = nullptr;
    if (code_text == "fallback") {
      if (have_fallback) fail(path, line, "second fallback glyph");
      have_fallback = true;
      glyph = &source.fallback;
    } else {
      const auto code = number(code_text, 16);
      if (!code || *code > 255 || code_text.rfind("0x", 0) != 0)
        fail(path, line, "CODE must be 0x00..0xff or fallback");
      if (given[*code]) fail(path, line, "second glyph for " + code_text);
      given[*code] = true;
      glyph = &source.font[*code];
    }

    for (std::uint8_t& bits : *glyph) {
      if (!std::getline(in, text)) fail(path, line, "glyph ends early");
      ++line;
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (text.size() != 8 || text.find_first_not_of("#.") != std::string::npos)
        fail(path, line, "a row is eight of '#' and '.'");
      bits = 0;
      for (std::size_t column = 0; column < 8; ++column)
        if (text[column] == '#') bits = static_cast<std::uint8_t>(bits | (0x80U >> column));
    }
  }
  if (!have_fallback) fail(path, line, "no fallback glyph");
  for (unsigned code = 0x20; code <= 0x7e; ++code) {
    if (!given[code]) {
      char name[8];
      std::snprintf(name, sizeof name, "0x%02x", code);
      fail(path, line, std::string("no glyph for ") + name);
    }
  }
  for (unsigned code = 0; code < 256; ++code)
    if (!given[code]) source.font[code] = source.fallback;
  return source;
}

crt16::Palette read_palette(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail(path, 0, "cannot read");
  crt16::Palette palette{};
  std::vector<bool> given(palette.size(), false);
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (skipped(text)) continue;
    std::istringstream words(text);
    std::string index_text;
    std::string rgb_text;
    words >> index_text >> rgb_text;
    const auto index = number(index_text, 10);
    const auto rgb = number(rgb_text, 16);
    if (!index || *index >= palette.size() || given[*index])
      fail(path, line, "INDEX must be a new one of 0..15");
    if (!rgb || rgb_text.size() != 6) fail(path, line, "RRGGBB must be six hex digits");
    given[*index] = true;
    palette[*index] =
        crt16::Rgb{static_cast<std::uint8_t>(*rgb >> 16), static_cast<std::uint8_t>(*rgb >> 8),
                   static_cast<std::uint8_t>(*rgb)};
  }
  for (std::size_t i = 0; i < given.size(); ++i)
    if (!given[i]) fail(path, line, "no colour " + std::to_string(i));
  return palette;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: crt16_mkdriver FONT PALETTE OUTPUT\n");
    return 2;
  }
  const std::string output = argv[3];
  try {
    const FontSource font = read_font(argv[1]);
    const crt16::Palette palette = read_palette(argv[2]);
    const std::vector<std::uint8_t> bytes = crt16::build_driver(palette, font.font, font.fallback);

    // Written beside the target and renamed, so a failed run never leaves a
    // half-written driver for the programs to find.
    const std::string temporary = output + ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out || std::rename(temporary.c_str(), output.c_str()) != 0) {
      std::remove(temporary.c_str());
      std::fprintf(stderr, "crt16_mkdriver: cannot write %s\n", output.c_str());
      return 1;
    }
  } catch (const SourceError& error) {
    std::fprintf(stderr, "crt16_mkdriver: %s\n", error.what.c_str());
    return 1;
  }
  return 0;
}
