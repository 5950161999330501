#include "graphics/text_record.h"

#include <algorithm>
#include <utility>

namespace crt16 {

namespace {

constexpr int kGlyphSize = 8;

bool is_blank(const Glyph& glyph) {
  return std::all_of(glyph.begin(), glyph.end(), [](std::uint8_t row) { return row == 0; });
}

}  // namespace

// Whether the glyph at (x, y) still shows as outtextxy drew it in colour:
// its set pixels hold the colour and not all of its cell does (painted over
// in its own colour, it is gone).  A blank glyph, which drew nothing, counts
// while its cell holds one colour.
bool DrawnTextRecord::glyph_intact(const Glyph& glyph, int x, int y, std::uint8_t colour) const {
  const auto pixel_at = [this](int px, int py) {
    return &screen_[static_cast<std::size_t>(py) * kScreenWidth + static_cast<std::size_t>(px)];
  };
  bool set_pixels_hold = true;
  bool other_colour = false;
  bool blank = true;
  const std::uint8_t first = *pixel_at(x, y) & 0x0f;
  bool uniform = true;
  for (int row = 0; row < kGlyphSize; ++row) {
    const std::uint8_t* line = pixel_at(x, y + row);
    const unsigned bits = glyph[static_cast<std::size_t>(row)];
    blank = blank && bits == 0;
    for (int column = 0; column < kGlyphSize; ++column) {
      const std::uint8_t p = line[column] & 0x0f;
      uniform = uniform && p == first;
      if ((bits & (0x80U >> column)) != 0) {
        set_pixels_hold = set_pixels_hold && p == colour;
      } else {
        other_colour = other_colour || p != colour;
      }
    }
  }
  return blank ? uniform : set_pixels_hold && other_colour;
}

// Whether any glyph of a call is intact now.
bool DrawnTextRecord::any_intact(const DrawnText& text) const {
  for (std::size_t i = 0; i < text.chars.size(); ++i) {
    const Glyph& glyph = (*font_)[static_cast<unsigned char>(text.chars[i])];
    if (!is_blank(glyph) &&
        glyph_intact(glyph, text.x + static_cast<int>(i) * kGlyphSize, text.y, text.colour))
      return true;
  }
  return false;
}

// The runs of a call's glyphs that are intact now, blanks trimmed.
void DrawnTextRecord::intact_runs(const DrawnText& text, std::vector<TextRun>& out) const {
  TextRun run;
  const auto finish = [&] {
    while (!run.glyphs.empty() && is_blank(run.glyphs.back())) {
      run.glyphs.pop_back();
      run.chars.pop_back();
    }
    if (!run.chars.empty()) out.push_back(std::move(run));
    run = TextRun{};
  };
  for (std::size_t i = 0; i < text.chars.size(); ++i) {
    const int x = text.x + static_cast<int>(i) * kGlyphSize;
    const Glyph& glyph = (*font_)[static_cast<unsigned char>(text.chars[i])];
    if (!glyph_intact(glyph, x, text.y, text.colour)) {
      finish();
      continue;
    }
    if (run.chars.empty()) {
      if (is_blank(glyph)) continue;
      run.x = x;
      run.y = text.y;
      run.colour = text.colour;
    }
    run.chars += text.chars[i];
    run.glyphs.push_back(glyph);
  }
  finish();
}

std::vector<TextRun> DrawnTextRecord::runs() const {
  std::vector<TextRun> out;
  if (texts_)
    for (const DrawnText& text : *texts_) intact_runs(text, out);
  return out;
}

void DrawnTextRecord::record(int x, int y, const char* text, std::uint8_t colour) noexcept {
  if (y < 0 || y + kGlyphSize > kScreenHeight) return;
  try {
    DrawnText drawn{x, y, colour, {}};
    int left = x;
    for (const char* c = text; *c != '\0' && left + kGlyphSize <= kScreenWidth;
         ++c, left += kGlyphSize) {
      if (left < 0) continue;
      if (drawn.chars.empty()) drawn.x = left;
      drawn.chars += *c;
    }
    if (drawn.chars.empty()) return;
    if (!texts_) texts_ = std::make_unique<std::vector<DrawnText>>();
    std::vector<DrawnText>& texts = *texts_;
    // Text written again in the same place replaces what was there.
    std::erase_if(texts, [&](const DrawnText& t) { return t.x == drawn.x && t.y == drawn.y; });
    if (texts.size() >= kMaxTexts) {
      std::erase_if(texts, [this](const DrawnText& t) { return !any_intact(t); });
      if (texts.size() >= kMaxTexts) texts.erase(texts.begin());
    }
    texts.push_back(std::move(drawn));
  } catch (...) {
    // Not recorded: the pixels are there all the same.
  }
}

}  // namespace crt16
