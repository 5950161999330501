// The screen's text as text in text-cell art.  A glyph is 8x8 pixels; in
// the art of an ordinary terminal a cell stands for some 4x8 to 10x20 of
// them, so a glyph scaled down is a few blocks that cannot be read.  The
// graphics layer's record says where outtextxy drew which characters and
// whether they are still there; those are written as the terminal's own
// characters instead.
#include <algorithm>
#include <cstddef>

#include "displays/terminal/terminal_encode.h"

namespace crt16::terminal {
namespace {

constexpr int kGlyph = 8;

bool inside_screen(int x, int y) {
  return x >= 0 && y >= 0 && x + kGlyph <= kScreenWidth && y + kGlyph <= kScreenHeight;
}

}  // namespace

Caption caption_for(const Screen& screen, const Placement& art, const Characters& characters) {
  Caption caption;
  if (screen.text == nullptr || (art.width >= kScreenWidth && art.height >= kScreenHeight))
    return caption;
  const std::vector<TextRun> runs = screen.text->runs();
  std::size_t glyphs = 0;
  for (const TextRun& run : runs) glyphs += run.chars.size();
  caption.taken_out.reserve(glyphs);
  caption.cells.reserve(glyphs);
  for (const TextRun& run : runs) {
    const int length = static_cast<int>(run.chars.size());
    if (length == 0 || run.glyphs.size() != run.chars.size()) continue;
    // The cell under the middle of the first glyph, moved left when the run
    // would end past the art.
    const int middle_x = run.x + kGlyph / 2;
    const int middle_y = run.y + kGlyph / 2;
    if (middle_x < 0 || middle_x >= kScreenWidth || middle_y < 0 || middle_y >= kScreenHeight)
      continue;
    const int row = middle_y * art.rows / kScreenHeight;
    int col = middle_x * art.cols / kScreenWidth;
    col = std::max(0, std::min(col, art.cols - length));
    for (int i = 0; i < length && col + i < art.cols; ++i) {
      const auto byte = static_cast<unsigned char>(run.chars[static_cast<std::size_t>(i)]);
      const std::string& bytes = characters.text[byte];
      const int x = run.x + i * kGlyph;
      if (bytes.empty() || !inside_screen(x, run.y)) continue;
      caption.taken_out.push_back(TextRun{x,
                                          run.y,
                                          run.colour,
                                          std::string(1, run.chars[static_cast<std::size_t>(i)]),
                                          {run.glyphs[static_cast<std::size_t>(i)]}});
      caption.cells.push_back(
          CellText{col + i, row, static_cast<std::uint8_t>(run.colour & 0x0f), bytes});
    }
  }
  return caption;
}

}  // namespace crt16::terminal
