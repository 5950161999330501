// Checks that need a process in which graphics never started and no test
// display was added.  ctest runs each test in a process of its own; run by
// hand, run one test at a time (--gtest_filter).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/display_choice.h"
#include "graphics/graphics.h"
#include "graphics_testing.h"

namespace crt16 {
namespace {

TEST(BeforeGraphics, DrawingRecordsNotInstalledAndDrawsNothing) {
  putpixel(1, 1, 14);
  EXPECT_EQ(graphresult(), graph_error::kNotInstalled);
  line(0, 0, 9, 9);
  EXPECT_EQ(graphresult(), graph_error::kNotInstalled);
  outtextxy(0, 0, "x");
  EXPECT_EQ(graphresult(), graph_error::kNotInstalled);
  cleardevice();
  EXPECT_EQ(graphresult(), graph_error::kNotInstalled);
  EXPECT_TRUE(std::all_of(framebuffer(), framebuffer() + kScreenPixels,
                          [](std::uint8_t p) { return p == 0; }));
  restorecrtmode();
  EXPECT_EQ(graphresult(), graph_error::kOk) << "nothing to restore is no failure";
}

class Marked final : public Display {
 public:
  bool close(std::string&) override { return true; }
};

std::string opened;  // the name of the kind last opened

template <char Name>
std::unique_ptr<Display> open_marked(std::string_view, const Screen&, std::string&) {
  opened = std::string(1, Name);
  return std::make_unique<Marked>();
}

std::unique_ptr<Display> refuse(std::string_view, const Screen&, std::string& why) {
  why = "no desktop here";
  return nullptr;
}

// With CRT16_DISPLAY unset, the kind of lowest rank that can show the screen
// unasked is started; one that cannot is passed over, and one that fails to
// start gives way to the next, or says why when it was the only one.
TEST(UnsetDisplay, StartsTheBestKindUsableUnasked) {
  std::vector<std::uint8_t> pixels(kScreenPixels);
  const Screen screen{pixels.data(), &testing::kStandardPalette};

  register_display(
      {.name = "c", .open = open_marked<'c'>, .usable_unasked = [] { return true; }, .rank = 3});
  register_display(
      {.name = "a", .open = open_marked<'a'>, .usable_unasked = [] { return false; }, .rank = 1});
  register_display(
      {.name = "b", .open = open_marked<'b'>, .usable_unasked = [] { return true; }, .rank = 2});
  DisplayChoice choice = choose_display(nullptr, screen);
  ASSERT_NE(choice.display, nullptr);
  EXPECT_EQ(opened, "b");
  EXPECT_EQ(choice.message, "");

  register_display({.name = "z", .open = refuse, .usable_unasked = [] { return true; }, .rank = 0});
  opened.clear();
  choice = choose_display(nullptr, screen);
  ASSERT_NE(choice.display, nullptr);
  EXPECT_EQ(opened, "b");
  EXPECT_EQ(choice.message, "");
}

std::unique_ptr<Display> wait_then_refuse(std::string_view, const Screen&, std::string& why) {
  std::this_thread::sleep_for(kOpenDeadline);
  why = "no answer";
  return nullptr;
}

std::string server_s() { return "S"; }

// A kind that fails only after its deadline (a display server that never
// answered) is said on standard error at once, before the next kind opens,
// even though that one starts; one that fails at once stays quiet.  A kind
// that would reach the same server is not tried.
TEST(UnsetDisplay, SaysAtOnceWhyAKindThatKeptItWaitingGaveWay) {
  std::vector<std::uint8_t> pixels(kScreenPixels);
  const Screen screen{pixels.data(), &testing::kStandardPalette};
  register_display({.name = "slow",
                    .open = wait_then_refuse,
                    .usable_unasked = [] { return true; },
                    .rank = 1,
                    .server = server_s});
  register_display({.name = "twin",
                    .open = open_marked<'t'>,
                    .usable_unasked = [] { return true; },
                    .rank = 2,
                    .server = server_s});
  register_display(
      {.name = "fast", .open = refuse, .usable_unasked = [] { return true; }, .rank = 2});
  register_display(
      {.name = "next",
       .open = [](std::string_view, const Screen&, std::string&) -> std::unique_ptr<Display> {
         // What standard error holds when the next kind opens.
         opened = ::testing::internal::GetCapturedStderr();
         return std::make_unique<Marked>();
       },
       .usable_unasked = [] { return true; },
       .rank = 3});
  ::testing::internal::CaptureStderr();
  const DisplayChoice choice = choose_display(nullptr, screen);
  ASSERT_NE(choice.display, nullptr);
  EXPECT_EQ(opened, "crt16: slow: no answer\n");
  EXPECT_EQ(choice.message, "");
}

// A family named: after a kind kept it waiting, the kinds reaching the same
// server are passed over, and the message leaves out the kinds that had no
// server named; one that could be used and failed is still said.
TEST(NamedFamily, AfterAServerKeptItWaitingSaysOnlyWhatMatters) {
  std::vector<std::uint8_t> pixels(kScreenPixels);
  const Screen screen{pixels.data(), &testing::kStandardPalette};
  register_display({.name = "unnamed",
                    .family = "f",
                    .open = refuse,
                    .usable_unasked = [] { return false; },
                    .rank = 1});
  register_display({.name = "slow",
                    .family = "f",
                    .open = wait_then_refuse,
                    .usable_unasked = [] { return true; },
                    .rank = 2,
                    .server = server_s});
  register_display({.name = "twin",
                    .family = "f",
                    .open = open_marked<'t'>,
                    .usable_unasked = [] { return true; },
                    .rank = 3,
                    .server = server_s});
  register_display({.name = "other",
                    .family = "f",
                    .open = refuse,
                    .usable_unasked = [] { return true; },
                    .rank = 4,
                    .server = [] { return std::string("T"); }});
  ::testing::internal::CaptureStderr();
  const DisplayChoice choice = choose_display("f", screen);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "crt16: slow: no answer\n");
  EXPECT_EQ(choice.display, nullptr);
  EXPECT_EQ(opened, "");
  EXPECT_EQ(choice.message, "other: no desktop here");
}

TEST(UnsetDisplay, SaysWhyWhenTheOnlyUsableKindFails) {
  std::vector<std::uint8_t> pixels(kScreenPixels);
  register_display({.name = "z", .open = refuse, .usable_unasked = [] { return true; }});
  const DisplayChoice choice =
      choose_display(nullptr, Screen{pixels.data(), &testing::kStandardPalette});
  EXPECT_EQ(choice.display, nullptr);
  EXPECT_EQ(choice.message, "z: no desktop here");
}

// With CRT16_DISPLAY unset and no kind usable here, the message gives each
// kind's reason, once, from the lowest rank up.
TEST(UnsetDisplay, SaysWhyNoKindIsUsable) {
  // No desktop for the built-in window displays; the test's standard output
  // is not a terminal under ctest, but may be when run by hand.
  ASSERT_EQ(setenv("DISPLAY", "", 1), 0);
  ASSERT_EQ(unsetenv("WAYLAND_DISPLAY"), 0);
  std::vector<std::uint8_t> pixels(kScreenPixels);
  const Screen screen{pixels.data(), &testing::kStandardPalette};
  register_display({.name = "p",
                    .open = open_marked<'p'>,
                    .usable_unasked = [] { return false; },
                    .unusable_why = "no p here",
                    .rank = 30});
  register_display({.name = "q",
                    .open = open_marked<'q'>,
                    .usable_unasked = [] { return false; },
                    .unusable_why = "no p here",
                    .rank = 31});
  register_display({.name = "r", .open = open_marked<'r'>});  // only when named
  const auto usable = [](const DisplayKind& kind) {
    return kind.usable_unasked != nullptr && kind.usable_unasked();
  };
  if (std::any_of(display_kinds().begin(), display_kinds().end(), usable))
    GTEST_SKIP() << "a built-in display is usable here (standard output is a terminal?)";

  const DisplayChoice choice = choose_display(nullptr, screen);
  EXPECT_EQ(choice.display, nullptr);
  EXPECT_EQ(opened, "");
  EXPECT_TRUE(choice.message.starts_with("no display can show the screen here: "))
      << choice.message;
  EXPECT_TRUE(choice.message.ends_with(", and no p here") ||
              choice.message == "no display can show the screen here: no p here")
      << choice.message;
  EXPECT_EQ(choice.message.find("no p here"), choice.message.rfind("no p here")) << "once";
}

}  // namespace
}  // namespace crt16
