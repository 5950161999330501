// The screen in words (describe.h).  The text's glyphs are set aside first,
// then the straight lines are found row by row and column by column, and
// what is left of each colour is counted and its shape looked at.
#include "displays/core/describe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "displays/core/shrink.h"

namespace crt16 {
namespace {

// The names, from graphics/palette.txt (made by this folder's CMake file).
constexpr std::array<std::string_view, kColours> kColourNames = {
#include "palette_names.inc"
};

constexpr int kGlyph = 8;

struct Point {
  int x = 0;
  int y = 0;
};

// What a pixel has been told as so far.
enum class Role : std::uint8_t {
  kFree,  // nothing yet
  kText,  // a set pixel of a glyph in the record
  kLine,  // a pixel of its own colour on a line
  kArea,  // a pixel of a filled rectangle
};

// A horizontal or vertical line, or a filled rectangle (from and to its
// opposite corners).
struct Straight {
  Point from;
  Point to;
  std::uint8_t colour = 0;
  bool horizontal = true;
};

class Picture {
 public:
  explicit Picture(const Screen& screen)
      : pixels_(screen.pixels), roles_(kScreenPixels, Role::kFree) {}

  [[nodiscard]] static bool inside(int x, int y) {
    return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
  }
  [[nodiscard]] static std::size_t at(int x, int y) {
    return static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x);
  }
  [[nodiscard]] std::uint8_t colour(int x, int y) const { return pixels_[at(x, y)] & 0x0f; }
  [[nodiscard]] Role role(int x, int y) const { return roles_[at(x, y)]; }
  void set_role(int x, int y, Role role) { roles_[at(x, y)] = role; }

  // Whether (x, y) counts for a line of colour c: its own colour, not yet
  // told as text or as a rectangle.
  [[nodiscard]] bool own(int x, int y, std::uint8_t c) const {
    return inside(x, y) && colour(x, y) == c && role(x, y) != Role::kText &&
           role(x, y) != Role::kArea;
  }

 private:
  const std::uint8_t* pixels_;
  std::vector<Role> roles_;
};

// One way along the screen: rows (across) or columns (down).  along is the
// position on a line, across the line's own row or column.
struct Direction {
  bool horizontal = true;
  [[nodiscard]] int length() const { return horizontal ? kScreenWidth : kScreenHeight; }
  [[nodiscard]] int count() const { return horizontal ? kScreenHeight : kScreenWidth; }
  [[nodiscard]] Point point(int along, int across) const {
    return horizontal ? Point{along, across} : Point{across, along};
  }
};

// How far a run of colour c on line `across` goes on from `along` in the
// direction step (+1 or -1), along included; 0 when along is not c.
int run_from(const Picture& picture, Direction d, int across, int along, int step, std::uint8_t c) {
  int n = 0;
  for (;; along += step, ++n) {
    const Point p = d.point(along, across);
    if (!picture.own(p.x, p.y, c)) return n;
  }
}

// Whether the segment first..last of colour c on line `across` is one step
// of a stair: a line beside it goes on diagonally past one of its ends, not
// beside the segment itself, in a run at least half its length.
bool is_stair_step(const Picture& picture, Direction d, int across, int first, int last,
                   std::uint8_t c) {
  const int length = last - first + 1;
  for (const int side : {-1, 1}) {
    const int beside = across + side;
    for (const auto& [end, step] : {std::pair{first, -1}, std::pair{last, 1}}) {
      const Point next = d.point(end + step, beside);
      const Point level = d.point(end, beside);
      if (!picture.own(next.x, next.y, c) || picture.own(level.x, level.y, c)) continue;
      if (length <= 2 * run_from(picture, d, beside, end + step, step, c) + 1) return true;
    }
  }
  return false;
}

// The lines of one direction: each segment that holds kShortestLine pixels
// of its colour at least, three quarters of its length, with no stretch of
// other colours longer than kLongestCover and no background inside.
std::vector<Straight> find_lines(const Picture& picture, Direction d, std::uint8_t background) {
  std::vector<Straight> found;
  for (int across = 0; across < d.count(); ++across) {
    // Each colour of this row (or column) on its own: a short line drawn
    // over a longer one is a line too.
    unsigned colours = 0;
    for (int along = 0; along < d.length(); ++along) {
      const Point p = d.point(along, across);
      colours |= 1U << picture.colour(p.x, p.y);
    }
    colours &= ~(1U << background);
    const std::size_t first = found.size();
    for (std::uint8_t c = 0; c < kColours; ++c) {
      if ((colours & (1U << c)) == 0) continue;
      for (int along = 0; along < d.length();) {
        const Point start = d.point(along, across);
        if (!picture.own(start.x, start.y, c)) {
          ++along;
          continue;
        }
        int last = along;
        int own = 1;
        for (int next = along + 1, cover = 0; next < d.length(); ++next) {
          const Point p = d.point(next, across);
          if (picture.own(p.x, p.y, c)) {
            last = next;
            ++own;
            cover = 0;
          } else if (picture.colour(p.x, p.y) == background || ++cover > kLongestCover) {
            break;
          }
        }
        const int length = last - along + 1;
        if (own >= kShortestLine && 4 * own >= 3 * length &&
            !is_stair_step(picture, d, across, along, last, c))
          found.push_back({d.point(along, across), d.point(last, across), c, d.horizontal});
        along = last + 1;
      }
    }
    // In the order of the line: left to right, top to bottom.
    std::sort(found.begin() + static_cast<std::ptrdiff_t>(first), found.end(),
              [](const Straight& a, const Straight& b) {
                return a.horizontal ? a.from.x < b.from.x : a.from.y < b.from.y;
              });
  }
  return found;
}

// Lines of one direction with the same ends and colour, side by side, made
// one rectangle; the pixels of each marked as told.
std::vector<Straight> merge_and_mark(const std::vector<Straight>& lines, Picture& picture) {
  // Lines are found one row (or column) after another: a line's neighbour
  // is among those found on the row before.
  const auto same_ends = [](const Straight& a, const Straight& b) {
    return a.colour == b.colour && a.horizontal == b.horizontal &&
           (a.horizontal ? a.from.x == b.from.x && a.to.x == b.to.x && a.to.y + 1 == b.from.y
                         : a.from.y == b.from.y && a.to.y == b.to.y && a.to.x + 1 == b.from.x);
  };
  std::vector<Straight> merged;
  std::vector<bool> is_area;
  for (const Straight& line : lines) {
    bool joined = false;
    for (std::size_t i = merged.size(); i-- > 0;) {
      Straight& m = merged[i];
      if (same_ends(m, line)) {
        m.to = line.to;
        is_area[i] = true;
        joined = true;
        break;
      }
      // Found far enough before: no later line can join it.
      if ((line.horizontal ? line.from.y - m.to.y : line.from.x - m.to.x) > 1) break;
    }
    if (!joined) {
      merged.push_back(line);
      is_area.push_back(false);
    }
  }
  for (std::size_t i = 0; i < merged.size(); ++i) {
    const Straight& m = merged[i];
    for (int y = m.from.y; y <= m.to.y; ++y)
      for (int x = m.from.x; x <= m.to.x; ++x)
        if (picture.own(x, y, m.colour))
          picture.set_role(x, y, is_area[i] ? Role::kArea : Role::kLine);
  }
  return merged;
}

std::string place(Point p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

std::string capitalised(std::string_view words) {
  std::string out(words);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

bool is_area(const Straight& s) { return s.horizontal ? s.from.y != s.to.y : s.from.x != s.to.x; }

std::string straight_words(const Straight& s) {
  const std::string name(colour_name(s.colour));
  if (is_area(s))
    return "A filled " + name + " rectangle from " + place(s.from) + " to " + place(s.to) + ".";
  return "A " + name + (s.horizontal ? " horizontal" : " vertical") + " line from " +
         place(s.from) + " to " + place(s.to) + ".";
}

// The words for the remaining pixels of one colour, given in the order
// found (row by row).
std::string points_words(const Picture& picture, std::uint8_t c, const std::vector<Point>& points,
                         std::uint8_t background) {
  const std::string name(colour_name(c));
  const std::size_t n = points.size();
  const std::string count = std::to_string(n) + " " + name + (n == 1 ? " point" : " points");
  if (n <= 3) {
    std::string out = count + (n == 1 ? " at " : ": ");
    for (std::size_t i = 0; i < n; ++i)
      out += (i == 0 ? "" : i + 1 == n ? " and " : ", ") + place(points[i]);
    return out + ".";
  }
  int left = kScreenWidth;
  int right = -1;
  int top = kScreenHeight;
  int bottom = -1;
  for (const Point& p : points) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  if (top == bottom)
    return count + " in row " + std::to_string(top) + ", from column " + std::to_string(left) +
           " to " + std::to_string(right) + ".";
  if (left == right)
    return count + " in column " + std::to_string(left) + ", from row " + std::to_string(top) +
           " to " + std::to_string(bottom) + ".";
  const std::string extent = "within columns " + std::to_string(left) + " to " +
                             std::to_string(right) + " and rows " + std::to_string(top) + " to " +
                             std::to_string(bottom);

  // Each column's highest and lowest pixel.
  std::vector<int> high(kScreenWidth, kScreenHeight);
  std::vector<int> low(kScreenWidth, -1);
  for (const Point& p : points) {
    const auto x = static_cast<std::size_t>(p.x);
    high[x] = std::min(high[x], p.y);
    low[x] = std::max(low[x], p.y);
  }
  bool rises = true;
  bool falls = true;
  for (int x = left, before = -1; x <= right; ++x) {
    const auto at = static_cast<std::size_t>(x);
    if (low[at] < 0) continue;
    if (before >= 0) {
      const auto b = static_cast<std::size_t>(before);
      rises = rises && high[at] <= high[b] && low[at] <= low[b];
      falls = falls && high[at] >= high[b] && low[at] >= low[b];
    }
    before = x;
  }
  const auto lx = static_cast<std::size_t>(left);
  const auto rx = static_cast<std::size_t>(right);
  // Level at both ends, it neither rises nor falls.
  if (rises && falls) rises = falls = false;
  const Point from = rises ? Point{left, low[lx]} : Point{left, high[lx]};
  const Point to = rises ? Point{right, high[rx]} : Point{right, low[rx]};

  // A slanting straight line: every pixel within half a pixel of the line
  // between its ends, one in each column (or row, when steep), and where
  // one is missing, something else drawn over it.
  if (rises || falls) {
    const bool steep = std::abs(to.y - from.y) > right - left;
    const int span = steep ? std::abs(to.y - from.y) : right - left;
    std::vector<int> seen(static_cast<std::size_t>(span) + 1, 0);
    bool straight = true;
    for (const Point& p : points) {
      const double t = steep ? static_cast<double>(p.y - from.y) / (to.y - from.y)
                             : static_cast<double>(p.x - from.x) / (to.x - from.x);
      const double off =
          steep ? p.x - (from.x + t * (to.x - from.x)) : p.y - (from.y + t * (to.y - from.y));
      const auto step = static_cast<std::size_t>(steep ? std::abs(p.y - from.y) : p.x - from.x);
      straight = straight && std::abs(off) <= 0.5 + 1e-9 && ++seen[step] == 1;
    }
    for (int step = 0; straight && step <= span; ++step) {
      if (seen[static_cast<std::size_t>(step)] != 0) continue;
      const double t = static_cast<double>(step) / span;
      const int sx =
          steep ? static_cast<int>(std::lround(from.x + t * (to.x - from.x))) : from.x + step;
      const int sy = steep ? from.y + (to.y > from.y ? step : -step)
                           : static_cast<int>(std::lround(from.y + t * (to.y - from.y)));
      straight = picture.colour(sx, sy) != background;
    }
    if (straight)
      return count + " in a slanting straight line from " + place(from) + " to " + place(to) + ".";
    return count + " in a curve " + (rises ? "rising" : "falling") + " from " + place(from) +
           " to " + place(to) + ", " + extent + ".";
  }
  return count + " scattered " + extent + ".";
}

}  // namespace

std::string_view colour_name(std::uint8_t colour) { return kColourNames[colour & 0x0f]; }

std::string describe_screen(const Screen& screen) {
  Picture picture(screen);
  const std::uint8_t background = screen_background(screen);
  std::string words = "A screen of " + std::to_string(kScreenWidth) + " by " +
                      std::to_string(kScreenHeight) + " pixels, " +
                      std::string(colour_name(background)) +
                      "; places are (column, row) from its top-left corner.\n";
  bool anything = false;

  // The text, in reading order, its glyphs' set pixels told with it.
  std::vector<TextRun> runs;
  if (screen.text != nullptr) runs = screen.text->runs();
  std::stable_sort(runs.begin(), runs.end(), [](const TextRun& a, const TextRun& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  for (const TextRun& run : runs) {
    for (std::size_t i = 0; i < run.glyphs.size(); ++i)
      for (int r = 0; r < kGlyph; ++r)
        for (int col = 0; col < kGlyph; ++col) {
          const int x = run.x + static_cast<int>(i) * kGlyph + col;
          const int y = run.y + r;
          if ((run.glyphs[i][static_cast<std::size_t>(r)] & (0x80U >> col)) != 0 &&
              Picture::inside(x, y))
            picture.set_role(x, y, Role::kText);
        }
    words += capitalised(colour_name(run.colour)) + " text at " + place({run.x, run.y}) + ": \"" +
             run.chars + "\".\n";
    anything = true;
  }

  // The lines: across first, then down, through what is left.
  std::vector<Straight> straights =
      merge_and_mark(find_lines(picture, Direction{true}, background), picture);
  const std::vector<Straight> down =
      merge_and_mark(find_lines(picture, Direction{false}, background), picture);
  straights.insert(straights.end(), down.begin(), down.end());
  for (std::size_t i = 0; i < straights.size() && i < kMostLines; ++i)
    words += straight_words(straights[i]) + "\n";
  if (straights.size() > kMostLines)
    words +=
        "And " + std::to_string(straights.size() - kMostLines) + " more lines or rectangles.\n";
  anything = anything || !straights.empty();

  // What is left of each colour.
  std::array<std::vector<Point>, kColours> rest;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint8_t c = picture.colour(x, y);
      if (c != background && picture.role(x, y) == Role::kFree) rest[c].push_back({x, y});
    }
  for (std::size_t c = 0; c < rest.size(); ++c) {
    if (rest[c].empty()) continue;
    words += capitalised(points_words(picture, static_cast<std::uint8_t>(c), rest[c], background)) +
             "\n";
    anything = true;
  }
  if (!anything) words += "Nothing is drawn on it.\n";
  return words;
}

}  // namespace crt16
