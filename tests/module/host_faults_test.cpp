// No exception leaves a function the host hands a module.  This test's
// loader is built with CRT16_HOST_CALLS_THROW, so each of those functions
// throws inside itself before doing its work; the probe module calls every
// one and says which let the exception out (none may) and which reported a
// failure (all must, as they did nothing).  A function that lost its catch
// but kept noexcept ends the test with std::terminate, which fails it too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "displays/core/screen.h"
#include "displays/module/loader.h"

namespace {

class OneRun final : public crt16::TextRecord {
 public:
  [[nodiscard]] std::vector<crt16::TextRun> runs() const override { return {{0, 0, 1, "a", {{}}}}; }
};

TEST(ModuleHostFaults, NoHostFunctionLetsAnExceptionOut) {
  const std::vector<std::uint8_t> pixels(crt16::kScreenPixels, 0);
  const crt16::Palette palette{};
  const OneRun text;
  const crt16::Screen screen{pixels.data(), &palette, &text};
  std::string why;
  auto display = crt16::open_module_display("probe", "host", screen, why);
  ASSERT_TRUE(display) << why;
  EXPECT_FALSE(display->close(why));
  EXPECT_EQ(why,
            "seen: failed:push_restore_bytes failed:push_restore_termios "
            "failed:push_restore_bytes_redo "
            "failed:push_restore_termios_redo failed:push_continue_wake failed:text ");
}

}  // namespace
