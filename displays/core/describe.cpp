// The screen in words (describe.h).  The text's glyphs are set aside first,
// then the straight lines are found row by row and column by column, and
// what is left of each colour is counted and its shape looked at.
#include "displays/core/describe.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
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

// Sorts items from first on, keeping equal ones in order.  The lists are
// short (the lines of one row, the runs of text), and this is a tenth of
// the code std::sort makes, which the browser build pays for.
template <typename T, typename Less>
void insertion_sort(std::vector<T>& items, std::size_t first, Less less) {
  for (std::size_t i = first + 1; i < items.size(); ++i)
    for (std::size_t j = i; j > first && less(items[j], items[j - 1]); --j)
      std::swap(items[j], items[j - 1]);
}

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
    insertion_sort(found, first, [](const Straight& a, const Straight& b) {
      return a.horizontal ? a.from.x < b.from.x : a.from.y < b.from.y;
    });
  }
  return found;
}

// Whether s is a rectangle of more than one line.
bool is_area(const Straight& s) { return s.horizontal ? s.from.y != s.to.y : s.from.x != s.to.x; }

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
  for (const Straight& line : lines) {
    bool joined = false;
    for (std::size_t i = merged.size(); i-- > 0;) {
      Straight& m = merged[i];
      if (same_ends(m, line)) {
        m.to = line.to;
        joined = true;
        break;
      }
      // Found far enough before: no later line can join it.
      if ((line.horizontal ? line.from.y - m.to.y : line.from.x - m.to.x) > 1) break;
    }
    if (!joined) merged.push_back(line);
  }
  for (const Straight& m : merged) {
    for (int y = m.from.y; y <= m.to.y; ++y)
      for (int x = m.from.x; x <= m.to.x; ++x)
        if (picture.own(x, y, m.colour))
          picture.set_role(x, y, is_area(m) ? Role::kArea : Role::kLine);
  }
  return merged;
}

// The words, written piece by piece.  Its calls are kept out of line: the
// sentences make a hundred of them, and inlined they would double the
// code the browser build downloads.
class Words {
 public:
  [[gnu::noinline]] Words& operator<<(std::string_view text) {
    text_ += text;
    return *this;
  }
  Words& operator<<(std::size_t n) { return *this << static_cast<long>(n); }
  Words& operator<<(int n) { return *this << static_cast<long>(n); }
  [[gnu::noinline]] Words& operator<<(long n) {
    std::array<char, 24> digits{};
    std::size_t at = digits.size();
    const bool negative = n < 0;
    unsigned long rest =
        negative ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    do {
      digits[--at] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    if (negative) digits[--at] = '-';
    text_.append(digits.data() + at, digits.size() - at);
    return *this;
  }
  [[gnu::noinline]] Words& operator<<(Point p) { return *this << "(" << p.x << ", " << p.y << ")"; }
  // Starts a sentence: its first letter a capital.
  Words& start(std::string_view text) {
    const std::size_t at = text_.size();
    *this << text;
    if (at < text_.size() && text_[at] >= 'a' && text_[at] <= 'z')
      text_[at] = static_cast<char>(text_[at] - 'a' + 'A');
    return *this;
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

void straight_words(const Straight& s, Words& out) {
  if (is_area(s)) {
    out << "A filled " << colour_name(s.colour) << " rectangle from " << s.from << " to " << s.to
        << ".\n";
    return;
  }
  out << "A " << colour_name(s.colour) << (s.horizontal ? " horizontal" : " vertical")
      << " line from " << s.from << " to " << s.to << ".\n";
}

// What is left of one colour once the text and the lines are told,
// gathered in one pass over the screen.
struct Rest {
  Rest() {
    high.fill(kScreenHeight);
    low.fill(-1);
  }
  void add(Point p) {
    if (count < static_cast<long>(first.size())) first[static_cast<std::size_t>(count)] = p;
    ++count;
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
    const auto x = static_cast<std::size_t>(p.x);
    high[x] = std::min(high[x], p.y);
    low[x] = std::max(low[x], p.y);
  }
  long count = 0;
  std::array<Point, 3> first{};  // the first pixels, row by row
  int left = kScreenWidth;
  int right = -1;
  int top = kScreenHeight;
  int bottom = -1;
  // Each column's highest and lowest pixel (-1: none).
  std::array<int, kScreenWidth> high{};
  std::array<int, kScreenWidth> low{};
};

// Calls f with each pixel of colour c not yet told, row by row.
template <typename F>
void for_each_left(const Picture& picture, std::uint8_t c, F f) {
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (picture.colour(x, y) == c && picture.role(x, y) == Role::kFree) f(Point{x, y});
}

// The words for what is left of colour c.
void points_words(const Picture& picture, std::uint8_t c, const Rest& rest, std::uint8_t background,
                  Words& out) {
  const long n = rest.count;
  out << n << " " << colour_name(c) << (n == 1 ? " point" : " points");
  if (n <= static_cast<long>(rest.first.size())) {
    out << (n == 1 ? " at " : ": ");
    for (long i = 0; i < n; ++i)
      out << (i == 0 ? "" : i + 1 == n ? " and " : ", ") << rest.first[static_cast<std::size_t>(i)];
    out << ".\n";
    return;
  }
  const int left = rest.left;
  const int right = rest.right;
  const int top = rest.top;
  const int bottom = rest.bottom;
  if (top == bottom) {
    out << " in row " << top << ", from column " << left << " to " << right << ".\n";
    return;
  }
  if (left == right) {
    out << " in column " << left << ", from row " << top << " to " << bottom << ".\n";
    return;
  }
  const auto extent = [&] {
    out << "within columns " << left << " to " << right << " and rows " << top << " to " << bottom;
  };

  const auto& high = rest.high;
  const auto& low = rest.low;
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
    // Along the major axis (columns, or rows when steep) step by step from
    // the first end; the minor axis moves dm over the steps.
    const bool steep = std::abs(to.y - from.y) > right - left;
    const auto major = [steep](Point p) { return steep ? p.y : p.x; };
    const auto minor = [steep](Point p) { return steep ? p.x : p.y; };
    const int sign = major(to) >= major(from) ? 1 : -1;
    const int steps = sign * (major(to) - major(from));
    const int dm = minor(to) - minor(from);
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(steps) + 1, 0);
    bool straight = true;
    for_each_left(picture, c, [&](Point p) {
      const int step = sign * (major(p) - major(from));
      // Off the line by at most half a pixel, in whole numbers.
      straight = straight &&
                 std::abs(2 * (minor(p) - minor(from)) * steps - 2 * step * dm) <= steps &&
                 ++seen[static_cast<std::size_t>(step)] == 1;
    });
    for (int step = 0; straight && step <= steps; ++step) {
      if (seen[static_cast<std::size_t>(step)] != 0) continue;
      // The nearest pixel to the line there: floor(step * dm / steps + 1/2).
      const int twice = 2 * step * dm + steps;
      const int off = twice >= 0 ? twice / (2 * steps) : -((-twice + 2 * steps - 1) / (2 * steps));
      const int at_major = major(from) + sign * step;
      const int at_minor = minor(from) + off;
      straight = steep ? picture.colour(at_minor, at_major) != background
                       : picture.colour(at_major, at_minor) != background;
    }
    if (straight) {
      out << " in a slanting straight line from " << from << " to " << to << ".\n";
      return;
    }
    out << " in a curve " << (rises ? "rising" : "falling") << " from " << from << " to " << to
        << ", ";
    extent();
    out << ".\n";
    return;
  }
  out << " scattered ";
  extent();
  out << ".\n";
}

}  // namespace

std::string_view colour_name(std::uint8_t colour) { return kColourNames[colour & 0x0f]; }

std::string describe_screen(const Screen& screen) {
  Picture picture(screen);
  const std::uint8_t background = screen_background(screen);
  Words words;
  words << "A screen of " << kScreenWidth << " by " << kScreenHeight << " pixels, "
        << colour_name(background) << "; places are (column, row) from its top-left corner.\n";
  bool anything = false;

  // The text, in reading order, its glyphs' set pixels told with it.
  std::vector<TextRun> runs;
  if (screen.text != nullptr) runs = screen.text->runs();
  std::vector<const TextRun*> in_order;
  in_order.reserve(runs.size());
  for (const TextRun& run : runs) in_order.push_back(&run);
  insertion_sort(in_order, 0, [](const TextRun* a, const TextRun* b) {
    return a->y != b->y ? a->y < b->y : a->x < b->x;
  });
  for (const TextRun* each : in_order) {
    const TextRun& run = *each;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i)
      for (int r = 0; r < kGlyph; ++r)
        for (int col = 0; col < kGlyph; ++col) {
          const int x = run.x + static_cast<int>(i) * kGlyph + col;
          const int y = run.y + r;
          if ((run.glyphs[i][static_cast<std::size_t>(r)] & (0x80U >> col)) != 0 &&
              Picture::inside(x, y))
            picture.set_role(x, y, Role::kText);
        }
    words.start(colour_name(run.colour))
        << " text at " << Point{run.x, run.y} << ": \"" << run.chars << "\".\n";
    anything = true;
  }

  // The lines: across first, then down, through what is left.
  std::vector<Straight> straights =
      merge_and_mark(find_lines(picture, Direction{true}, background), picture);
  const std::vector<Straight> down =
      merge_and_mark(find_lines(picture, Direction{false}, background), picture);
  straights.insert(straights.end(), down.begin(), down.end());
  for (std::size_t i = 0; i < straights.size() && i < kMostLines; ++i)
    straight_words(straights[i], words);
  if (straights.size() > kMostLines)
    words << "And " << straights.size() - kMostLines << " more lines or rectangles.\n";
  anything = anything || !straights.empty();

  // What is left of each colour.
  std::vector<Rest> rest(kColours);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint8_t c = picture.colour(x, y);
      if (c != background && picture.role(x, y) == Role::kFree) rest[c].add({x, y});
    }
  for (std::uint8_t c = 0; c < kColours; ++c) {
    if (rest[c].count == 0) continue;
    points_words(picture, c, rest[c], background, words);
    anything = true;
  }
  if (!anything) words << "Nothing is drawn on it.\n";
  return words.take();
}

}  // namespace crt16
