// The graphics layer's record of the text outtextxy drew, handed to the
// displays as the screen's TextRecord (displays/core/screen.h): each call's
// glyphs that fell wholly on the screen, and, when a display asks, those of
// them whose pixels still show them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "displays/core/screen.h"

namespace crt16 {

class DrawnTextRecord final : public TextRecord {
 public:
  // Reads the glyphs from font and compares them with screen (kScreenWidth
  // x kScreenHeight palette indices); both outlive the record.  Constant,
  // so that a record can be part of a constant-initialised state.
  constexpr DrawnTextRecord(const std::uint8_t* screen, const Font* font)
      : screen_(screen), font_(font) {}

  // Keeps what outtextxy drew at (x, y) in colour: its glyphs wholly on the
  // screen.  Text written again in the same place replaces what was there;
  // past kMaxTexts calls, those no glyph of which shows any more go first,
  // then the oldest.  Without the memory for it the text goes unrecorded,
  // and a display shows its pixels.
  void record(int x, int y, const char* text, std::uint8_t colour) noexcept;

  // Forgets every text: the screen was cleared.
  void clear() noexcept {
    if (texts_) texts_->clear();
  }

  [[nodiscard]] std::vector<TextRun> runs() const override;

  // Calls of outtextxy kept at most; a program that writes text over and
  // over in new places has its oldest forgotten.
  static constexpr std::size_t kMaxTexts = 256;

 private:
  // One call of outtextxy: the glyphs it drew wholly on the screen.
  struct DrawnText {
    int x = 0;
    int y = 0;
    std::uint8_t colour = 0;
    std::string chars;
  };

  [[nodiscard]] bool glyph_intact(const Glyph& glyph, int x, int y, std::uint8_t colour) const;
  [[nodiscard]] bool any_intact(const DrawnText& text) const;
  void intact_runs(const DrawnText& text, std::vector<TextRun>& out) const;

  const std::uint8_t* screen_;
  const Font* font_;
  // Oldest first; made on first use.  Behind a pointer, as not every
  // standard library can constant-initialise a vector (libc++ 14, the
  // browser build's, cannot).
  std::unique_ptr<std::vector<DrawnText>> texts_;
};

}  // namespace crt16
