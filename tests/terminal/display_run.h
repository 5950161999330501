// What the terminal display's tests with rootplot share: rootplot in a
// pseudo-terminal with a terminal's environment, the sequences it enters
// and leaves with, the screen the PNG display draws to hold a picture
// against, and reading what the terminal was sent.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "png_read.h"
#include "terminal_read.h"
#include "tests/support/process.h"

namespace crt16::terminal_run {

using Clock = std::chrono::steady_clock;

inline const std::string kRootplot = CRT16_BIN_DIR "/rootplot";
inline constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l";
// The way back: colours reset, the screen cleared and the cursor home (for
// terminals that ignore the alternate screen), cursor shown, normal screen.
inline constexpr std::string_view kLeave = "\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?1049l";

// The output before the way back.
std::string_view drawn(std::string_view out);

inline constexpr std::string_view kQuery = "\x1b[c";
inline constexpr std::string_view kVt340Answer = "\x1b[?63;1;2;4;6;9;15;16;22;28c";

// The environment of a terminal: nothing of the test's own terminal,
// desktop or multiplexer, then the row's variables.
std::vector<std::string> terminal_env(const std::vector<std::string>& row);

// The screen rootplot draws, from its PNG display.
const testing::DecodedPng& reference();

// The column of a picture width pixels wide that holds screen column x: the
// pictures' columns tile the screen, column t holding t*640/width up to the
// next.
int shrunk_column(int x, int width);

// The sixel images in the output: the device control strings that are
// sixel (parameters, then q), not the request for the report of colours.
std::vector<std::string_view> sixel_images(std::string_view out);

enum class Kind { kKitty, kSixel, kText };

// Whether out holds a whole picture of the kind.
bool frame_complete(Kind kind, std::string_view out);

// Reads until pred holds for the output or the time is up.
bool read_until(testing::PtyProcess& p, const std::function<bool(std::string_view)>& pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Where rootplot's caption stands as text in text art.
inline constexpr std::string_view kCaption = "Graphics for function: y=sqrt(x) 0<x<10";
struct CaptionAt {
  int col = -1;
  int row = -1;
  [[nodiscard]] bool found() const { return row >= 0; }
  [[nodiscard]] bool covers(int c, int r) const {
    return r == row && c >= col && c < col + static_cast<int>(kCaption.size());
  }
};

CaptionAt find_caption(const testing::TextScreen& shown);

// How many times needle is in out, overlaps counted.
int count(std::string_view out, std::string_view needle);

// Expects pixels to be the PNG display's screen exactly.
void expect_exact_screen(const std::vector<std::uint8_t>& pixels, const char* what);

// Expects the sixel image dcs to be the PNG display's screen exactly.
void expect_sixel_screen(std::string_view dcs);

// A test name from a row's description: its letters and digits, the rest
// as underscores.
std::string name_of(std::string_view description);

}  // namespace crt16::terminal_run
