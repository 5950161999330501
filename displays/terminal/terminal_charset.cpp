// The characters of text-cell art in the terminal's charset.  The block
// characters are converted with iconv, strictly: a character the charset
// does not have is left out rather than approximated, so the terminal is
// never sent a byte its charset does not define.  Text is converted as the
// console converts it.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/charset.h"
#include "console/text_converter.h"
#include "displays/terminal/terminal_encode.h"

namespace crt16::terminal {
namespace {

// The block character of each set of sub-cells (see Characters), in UTF-8.
constexpr std::array<std::string_view, 16> kBlocks = {
    " ",      "\u2598", "\u259D", "\u2580", "\u2596", "\u258C", "\u259E", "\u259B",
    "\u2597", "\u259A", "\u2590", "\u259C", "\u2584", "\u2599", "\u259F", "\u2588",
};

// The sets of sub-cells that a font with halves only has.
constexpr bool in_halves(std::size_t cells) {
  return cells == 0 || cells == 3 || cells == 12 || cells == 15;
}

bool names_utf8(const std::string& charset) {
  return charset == "UTF-8" || charset == "utf-8" || charset == "UTF8" || charset == "utf8";
}

// The blocks as charset has them: each one converted alone, so one the
// charset lacks fails by itself.
std::array<std::string, 16> blocks_in(const std::string& charset) {
  // As they are for UTF-8, and where iconv does not know the charset.
  std::array<std::string, 16> blocks{};
  std::copy(kBlocks.begin(), kBlocks.end(), blocks.begin());
  if (names_utf8(charset)) return blocks;
  const TextConverter converter(charset.c_str(), "UTF-8");
  if (!converter.ready()) return blocks;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    blocks[i] = converter.convert(kBlocks[i], 8).value_or("");
  blocks[0] = " ";
  return blocks;
}

}  // namespace

Characters characters_for(const std::string& charset, Blocks blocks) {
  Characters characters;
  characters.blocks = blocks_in(charset);
  if (blocks == Blocks::kHalves) {
    for (std::size_t i = 0; i < characters.blocks.size(); ++i)
      if (!in_halves(i)) characters.blocks[i].clear();
  }
  // The encoder writes '?' for a character the charset lacks.
  const Cp866Encoder encoder(charset);
  for (std::size_t byte = 0x20; byte < characters.text.size(); ++byte) {
    if (byte == 0x7f) continue;
    std::string& out = characters.text[byte];
    out = encoder.encoded(static_cast<unsigned char>(byte));
    if (out == "?" && byte != '?') out.clear();
  }
  return characters;
}

}  // namespace crt16::terminal
