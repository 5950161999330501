// The module boundary: what crosses it, what a module exports, the
// interface's identity, and a module of another version refused with a
// line that says so.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "displays/core/screen.h"
#include "displays/module/loader.h"
#include "displays/module/module_side.h"

namespace {

// Opens test modules through the program's loader and checks that data and calls cross in both
// directions. The argument given at opening picks the probe's behaviour, and the reason it gives
// when closing carries back what it saw. The screen holds pointers into the fixture, so the
// fixture must outlive the display opened on it. Two tests cover version refusal, one from each
// side, and the last inspects the symbols of the built modules.
struct ScreenFixture {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(crt16::kScreenPixels, 0);
  crt16::Palette palette{};
  [[nodiscard]] crt16::Screen screen() const { return {pixels.data(), &palette}; }
};

TEST(ModuleBoundary, CarriesTheScreenTheCallsAndTheReasons) {
  ScreenFixture fixture;
  // The probe's pump() is true when the count of drawn() calls equals this pixel: false after one
  // call, true after two.
  fixture.pixels[0] = 2;
  // The probe returns this red value as max_wait_ms(), so reading 42 there shows that the palette
  // arrived.
  fixture.palette[15] = crt16::Rgb{42, 1, 2};

  std::string why;
  auto display = crt16::open_module_display("probe", "the probe", fixture.screen(), why);
  ASSERT_TRUE(display) << why;
  EXPECT_EQ(display->drawing_interval(), 7U);
  crt16::KeySource* keys = display->key_source();
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->max_wait_ms(), 42) << "the palette as the module saw it";
  EXPECT_EQ(keys->fd(), -1);
  display->drawn();
  EXPECT_FALSE(keys->pump());
  display->drawn();
  EXPECT_TRUE(keys->pump()) << "two calls of drawn() reached the module";
  // The probe's close() always fails, because the reason is the channel for its answer; false is
  // the expected result here.
  EXPECT_FALSE(display->close(why));
  EXPECT_EQ(why, "closing the probe");

  EXPECT_FALSE(crt16::open_module_display("probe", "fail", fixture.screen(), why));
  EXPECT_EQ(why, "asked to fail");
}

// The program's record of its text, asked for anew on each call; one that
// fails throws what a record out of memory would.
class FakeText final : public crt16::TextRecord {
 public:
  [[nodiscard]] std::vector<crt16::TextRun> runs() const override {
    if (fails_) throw std::bad_alloc();
    return runs_;
  }
  std::vector<crt16::TextRun> runs_;
  bool fails_ = false;
};

TEST(ModuleBoundary, CarriesTheTextRecordAsItStandsWhenAsked) {
  ScreenFixture fixture;
  FakeText text;
  crt16::Screen screen = fixture.screen();
  screen.text = &text;
  std::string why;
  auto display = crt16::open_module_display("probe", "text", screen, why);
  ASSERT_TRUE(display) << why;
  // Changed after the display opened: the module sees it as it is now.
  text.runs_ = {{50, 60, 15, "Ab", {{1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 0, 0, 0, 0, 9}}},
                {-1, 470, 4, "\x86", {{255, 0, 255, 0, 255, 0, 255, 0}}}};
  EXPECT_FALSE(display->close(why));
  EXPECT_EQ(why,
            "50,60,15,Ab,1 2 3 4 5 6 7 8 0 0 0 0 0 0 0 9 ;-1,470,4,\x86,255 0 255 0 255 0 255 0 ;");

  // A program that keeps no record hands none over.
  auto without = crt16::open_module_display("probe", "text", fixture.screen(), why);
  ASSERT_TRUE(without) << why;
  EXPECT_FALSE(without->close(why));
  EXPECT_EQ(why, "none");

  // A record that fails reaches the module as one with no runs: the
  // exception stays on the program's side (a call that let it out of its
  // noexcept would end the test).
  text.fails_ = true;
  auto failing = crt16::open_module_display("probe", "text", screen, why);
  ASSERT_TRUE(failing) << why;
  EXPECT_FALSE(failing->close(why));
  EXPECT_EQ(why, "no runs");
}

// The identity is the interface file's own: the first 32 bits of its
// SHA-256, so that no edit of the file keeps the number.
TEST(ModuleBoundary, IdentityIsTheInterfaceFilesDigest) {
  const std::string command = "sha256sum '" CRT16_MODULE_API "'";
  std::unique_ptr<FILE, int (*)(FILE*)> sha(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(sha);
  std::array<char, 128> line{};
  ASSERT_NE(std::fgets(line.data(), line.size(), sha.get()), nullptr);
  EXPECT_EQ(pclose(sha.release()), 0) << "sha256sum failed";
  EXPECT_EQ(CRT16_MODULE_IDENTITY, std::stoul(std::string(line.data(), 8), nullptr, 16));
}

TEST(ModuleBoundary, RefusesAModuleOfAnotherVersion) {
  ScreenFixture fixture;
  std::string why;
  // This module returns 1, as for success, but fills in an identity one higher. The refusal
  // therefore has to come from comparing identities and not from the return value.
  EXPECT_FALSE(crt16::open_module_display("otherversion", "", fixture.screen(), why));
  EXPECT_EQ(why, "crt16-otherversion.so was built for another version of crt16 (module interface " +
                     std::to_string(CRT16_MODULE_IDENTITY + 1) + ", the program's " +
                     std::to_string(CRT16_MODULE_IDENTITY) + ")");
}

TEST(ModuleBoundary, AModuleRefusesAProgramOfAnotherVersion) {
  const std::array<std::uint8_t, 3 * crt16::kColours> palette{};
  const std::vector<std::uint8_t> pixels(crt16::kScreenPixels, 0);
  const crt16_module_screen screen = {
      crt16::kScreenWidth, crt16::kScreenHeight, pixels.data(), palette.data(), nullptr, nullptr};
  crt16_module_display display{};
  std::array<char, 256> why{};
  const auto never = [](std::string_view, const crt16::Screen&,
                        std::string&) -> std::unique_ptr<crt16::Display> {
    ADD_FAILURE() << "a display opened for a program of another version";
    return nullptr;
  };
  EXPECT_EQ(crt16::module::open_display(never, CRT16_MODULE_IDENTITY + 1, crt16_bytes{"", 0},
                                        &screen, &display, crt16_why{why.data(), why.size()}),
            0);
  EXPECT_EQ(std::string(why.data()),
            "the module was built for another version of crt16 (module interface " +
                std::to_string(CRT16_MODULE_IDENTITY) + ", the program's " +
                std::to_string(CRT16_MODULE_IDENTITY + 1) + ")");
}

// Each module the build makes exports its entry point and nothing else, so
// no C++ symbol of one runtime meets another's.
TEST(ModuleBoundary, EachModuleExportsItsEntryPointAlone) {
  const std::vector<std::string> modules = {CRT16_MODULES};
  if (modules.empty()) GTEST_SKIP() << "this build has no display modules";
  for (const std::string& module : modules) {
    SCOPED_TRACE(module);
    // This lists the names of the defined dynamic symbols, one per line, so the output is exactly
    // what the module offers to others.
    const std::string command = "nm -D --defined-only --format=just-symbols '" + module + "'";
    // The deleter closes the pipe if an assertion leaves the test early. On the normal path
    // release() hands it over to the explicit pclose(), which gives the exit status and avoids
    // closing it twice.
    std::unique_ptr<FILE, int (*)(FILE*)> nm(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(nm);
    std::string symbols;
    std::array<char, 256> line{};
    while (std::fgets(line.data(), line.size(), nm.get()) != nullptr) symbols += line.data();
    EXPECT_EQ(pclose(nm.release()), 0) << "nm failed";
    // Comparing the whole output means that a single extra exported symbol fails the test, as does
    // a missing entry point.
    EXPECT_EQ(symbols, "crt16_open_display\n");
  }
}

}  // namespace
