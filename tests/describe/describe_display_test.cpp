// The describe display from end to end: rootplot's words against a count
// of the pixels of its screen (read back from the PNG display), the key
// wait on a terminal, the words in the terminal's charset, and a failed
// write that fails the run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "displays/core/screen.h"
#include "graphics/driver_file.h"
#include "graphics_testing.h"
#include "png_read.h"
#include "tests/support/process.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRootplot = CRT16_BIN_DIR "/rootplot";
const std::string kCaption = "Graphics for function: y=sqrt(x) 0<x<10";

std::vector<std::string> env_with(const std::vector<std::string>& changes) {
  std::vector<std::string> all = {"LC_ALL=C.UTF-8", "LANG=C.UTF-8", "TERM=xterm-256color",
                                  "CRT16_TEST_DATA_DIR=" CRT16_BIN_DIR};
  all.insert(all.end(), changes.begin(), changes.end());
  return testing::environment_with(all);
}

bool exited_with(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

std::string place(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// The words rootplot's screen should get, made from a count of its pixels
// done here: which colour is most common, where the white rows and columns
// run, how many yellow pixels there are and where they start and end.
std::string words_counted_from(const std::vector<std::uint8_t>& pixels, const Font& font) {
  const auto at = [&](int x, int y) {
    return pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
  };
  std::array<int, kColours> count{};
  for (const std::uint8_t p : pixels) ++count[p];
  EXPECT_EQ(std::max_element(count.begin(), count.end()) - count.begin(), 1) << "blue most";

  // Every white pixel is the caption's or an axis's.
  int caption = 0;
  for (std::size_t i = 0; i < kCaption.size(); ++i)
    for (const std::uint8_t row : font[static_cast<unsigned char>(kCaption[i])])
      caption += std::popcount(row);
  int row_white = 0;
  int column_white = 0;
  for (int x = 0; x < kScreenWidth; ++x) {
    EXPECT_TRUE(at(x, 240) == 15 || at(x, 240) == 14) << "row 240, column " << x;
    row_white += at(x, 240) == 15 ? 1 : 0;
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    EXPECT_TRUE(at(10, y) == 15 || at(10, y) == 14) << "column 10, row " << y;
    column_white += at(10, y) == 15 ? 1 : 0;
  }
  EXPECT_EQ(count[15], caption + row_white + column_white);
  EXPECT_TRUE(at(0, 240) == 15 && at(639, 240) == 15 && at(10, 0) == 15 && at(10, 479) == 15);

  // The yellow pixels: their count, extent, and ends; each column's no
  // lower than the one before.
  int left = kScreenWidth;
  int right = -1;
  int top = kScreenHeight;
  int bottom = -1;
  std::vector<int> high(kScreenWidth, kScreenHeight);
  std::vector<int> low(kScreenWidth, -1);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (at(x, y) == 14) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        high[static_cast<std::size_t>(x)] = std::min(high[static_cast<std::size_t>(x)], y);
        low[static_cast<std::size_t>(x)] = std::max(low[static_cast<std::size_t>(x)], y);
      }
  for (int x = left + 1; x <= right; ++x) {
    const auto now = static_cast<std::size_t>(x);
    EXPECT_GE(low[now], 0) << "a yellow pixel in every column; none in " << x;
    EXPECT_TRUE(high[now] <= high[now - 1] && low[now] <= low[now - 1]) << "column " << x;
  }
  EXPECT_EQ(count[1] + count[14] + count[15], static_cast<int>(kScreenPixels)) << "no other colour";

  return "A screen of 640 by 480 pixels, blue; places are (column, row) from its top-left "
         "corner.\r\n"
         "White text at (50, 50): \"" +
         kCaption +
         "\".\r\n"
         "A white horizontal line from (0, 240) to (639, 240).\r\n"
         "A white vertical line from (10, 0) to (10, 479).\r\n" +
         std::to_string(count[14]) + " yellow points in a curve rising from " +
         place(left, low[static_cast<std::size_t>(left)]) + " to " +
         place(right, high[static_cast<std::size_t>(right)]) + ", within columns " +
         std::to_string(left) + " to " + std::to_string(right) + " and rows " +
         std::to_string(top) + " to " + std::to_string(bottom) + ".\r\n";
}

TEST(DescribeDisplay, RootplotsWordsMatchACountOfItsPixels) {
  const testing::TempDir dir;
  const testing::Captured picture =
      testing::run_captured({kRootplot}, env_with({"CRT16_DISPLAY=png:" + (dir / "screen.png")}),
                            testing::Input::kDevNull, {}, dir.path().string());
  ASSERT_TRUE(exited_with(picture.status, 0)) << picture.err;
  const testing::DecodedPng png = testing::read_png_file(dir / "screen.png");
  ASSERT_TRUE(png.ok) << png.error;
  DriverData driver;
  ASSERT_EQ(load_driver_file(CRT16_BIN_DIR "/EGAVGA.BGI", driver), 0);
  const std::string counted = words_counted_from(png.pixels, driver.font);
  EXPECT_NE(counted.find("793 yellow points in a curve rising from (10, 240) to (639, 39)"),
            std::string::npos)
      << counted;

  const testing::Captured words = testing::run_captured(
      {kRootplot}, env_with({"CRT16_DISPLAY=describe"}), testing::Input::kDevNull);
  EXPECT_TRUE(exited_with(words.status, 0)) << words.status;
  EXPECT_EQ(words.err, "");
  EXPECT_EQ(words.out, counted);
}

// On a terminal the words come once the screen is drawn, and the program
// waits for one key, as with the terminal display; the terminal is left
// as it was.
TEST(DescribeDisplay, OnATerminalWaitsForOneKeyAfterTheWords) {
  testing::PtyProcess p({kRootplot}, env_with({"CRT16_DISPLAY=describe"}));
  ASSERT_TRUE(p.wait_for("rows 39 to 240.")) << p.output();
  p.drain(200ms);
  EXPECT_EQ(p.wait(0ms), -1) << "ended before a key";
  p.type("\t");
  const int status = p.wait();
  EXPECT_TRUE(exited_with(status, 0)) << status;
  EXPECT_EQ(p.output().rfind("A screen of 640 by 480 pixels", 0), 0U)
      << "nothing before the words: " << p.output().substr(0, 80);
  EXPECT_TRUE(testing::same_settings(p.settings(), p.initial_settings()));
}

// The text drawn is said in the terminal's charset, as the programs' text
// is: "Мир" in code page 866 comes out as KOI8-R under a KOI8-R locale.
TEST(DescribeDisplay, SaysTheTextInTheTerminalsCharset) {
  const std::string locales = CRT16_LOCALE_DIR;
  if (std::ifstream unavailable(locales + "/unavailable"); unavailable) {
    std::string why;
    std::getline(unavailable, why);
    GTEST_SKIP() << "cannot make the locales: " << why;
  }
  for (const auto& [charset, said] :
       {std::pair{"KOI8-R", "\xed\xc9\xd2"}, std::pair{"UTF-8", "\xd0\x9c\xd0\xb8\xd1\x80"}}) {
    SCOPED_TRACE(charset);
    const std::string locale = std::string("ru_RU.") + charset;
    ASSERT_TRUE(std::filesystem::exists(locales + "/" + locale + "/LC_CTYPE")) << locale;
    const testing::Captured run =
        testing::run_captured({CRT16_DRAWS_TEXT, "\x8c\xa8\xe0"},
                              env_with({"LC_ALL=", "LC_CTYPE=", "LANG=" + locale,
                                        "LOCPATH=" + locales, "CRT16_DISPLAY=describe"}));
    EXPECT_TRUE(exited_with(run.status, 0)) << run.err;
    EXPECT_NE(run.out.find("White text at (8, 16): \"" + std::string(said) + "\".\r\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("A white horizontal line from (0, 100) to (99, 100).\r\n"),
              std::string::npos)
        << run.out;
  }
}

// Words that cannot be written are a run that failed, said on standard
// error.
TEST(DescribeDisplay, AFailedWriteEndsTheRunWithStatus1) {
  const testing::Captured run =
      testing::run_captured({kRootplot}, env_with({"CRT16_DISPLAY=describe"}),
                            testing::Input::kDevNull, {}, {}, testing::Output::kFull);
  EXPECT_TRUE(exited_with(run.status, 1)) << run.status;
  EXPECT_NE(run.err.find("cannot write the screen's description: No space left on device"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace crt16
