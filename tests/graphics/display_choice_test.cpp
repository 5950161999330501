// The choice of display CRT16_DISPLAY makes (graphics/display_choice.h),
// without starting graphics.
#include "graphics/display_choice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics_testing.h"

namespace crt16 {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// The choice CRT16_DISPLAY makes, without starting graphics.
TEST(DisplayChoiceTest, NamesADisplayOrExplainsTheAcceptedValues) {
  // Unnamed, the window is chosen when a desktop is named; here none is,
  // and the message says so.
  const ScopedEnv no_x("DISPLAY", nullptr);
  const ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);
  std::vector<std::uint8_t> pixels(kScreenPixels);
  const Screen screen{pixels.data(), &testing::kStandardPalette};
  const TempDir dir;
  const std::string writable = "png:" + (dir / "screen.png");
  struct Case {
    const char* name;
    const char* value;
    bool started;
    const char* message;  // a part of it; "" for no message
  };
  const Case cases[] = {
      // Nor is standard output a terminal, under ctest.
      {"unset", nullptr, false, "no display can show the screen here: no desktop"},
      {"empty", "", false, "no display can show the screen here: no desktop"},
      {"none", "none", false, ""},
      {"png with a file", writable.c_str(), true, ""},
      {"png without a file", "png:", false, "png needs a file name"},
      {"png without a colon", "png", false, "use one of: png:FILE, "},
      {"png with a file that cannot be written", "png:/nonexistent-dir/x.png", false,
       "cannot write /nonexistent-dir/x.png"},
      {"something else", "vga", false, "CRT16_DISPLAY=vga is not a display; use one of: png:FILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayChoice choice = choose_display(c.value, screen);
    EXPECT_EQ(choice.display != nullptr, c.started);
    if (*c.message == '\0') {
      EXPECT_EQ(choice.message, "");
    } else {
      EXPECT_NE(choice.message.find(c.message), std::string::npos) << choice.message;
      EXPECT_EQ(choice.message.find('\n'), std::string::npos) << "one line";
      EXPECT_FALSE(choice.message.starts_with("crt16:")) << "the line's writer adds the prefix";
    }
    if (c.value != nullptr && std::string(c.value) == "vga") {
      EXPECT_NE(choice.message.find(", none"), std::string::npos) << choice.message;
    }
    std::string why;
    if (choice.display) {
      EXPECT_TRUE(choice.display->close(why)) << why;
    }
  }
}

}  // namespace
}  // namespace crt16
