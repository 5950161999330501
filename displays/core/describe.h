// The screen in words, for a person who cannot see it: a screen reader's
// user at a terminal or in the page, and a log.  Computed from the pixels
// and the record of the text alone, so it says what is on any screen, not
// what one program meant to draw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "displays/core/screen.h"

namespace crt16 {

// The English name of palette index colour (0..15, its low four bits
// taken), as graphics/palette.txt names it: "black", "light grey".
std::string_view colour_name(std::uint8_t colour);

// The screen described, one sentence a line, each ended by "\n", in code
// page 866 (the words are ASCII; the text drawn keeps its own bytes).
// Places are (column, row) from the top-left corner, ends included.
//
// In this order:
//   - its size and its background, the most common colour
//     (screen_background);
//   - each run of text in the record, top to bottom and left to right,
//     with the place of its first glyph's top-left corner and its colour;
//   - each straight horizontal or vertical line, top to bottom and left to
//     right, with its ends and colour: a row (or column) of at least
//     kShortestLine pixels of one colour, which may run under other colours
//     for up to kLongestCover pixels at a time as long as three quarters of
//     it is its own, and which is not one step of a slanting stair (a
//     neighbouring row or column going on diagonally past its end, in a run
//     at least half as long); lines of the same ends in rows or columns
//     side by side are one filled rectangle.  After kMostLines of them,
//     how many more there are;
//   - for each colour, in palette order, its other pixels (the glyphs' set
//     pixels and the lines' own pixels are told already): how many, and
//     where: each place when there are at most three, else their extent
//     and their shape when it is plain: in a row, in a column, a slanting
//     straight line, a curve rising or falling from its leftmost column to
//     its rightmost (rising: each column's highest and lowest pixels no
//     lower than the column's before), or scattered.
// A screen of the background alone says so.
std::string describe_screen(const Screen& screen);

inline constexpr int kShortestLine = 8;
inline constexpr int kLongestCover = 8;
inline constexpr int kMostLines = 32;

}  // namespace crt16
